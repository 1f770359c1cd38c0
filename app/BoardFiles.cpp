// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardFiles.h"

#include "BoardFile.h"
#include "admission/SecretFile.h"
#include "recording/Recording.h"
#include "ui/HandlerErrors.h"

#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QToolButton>

namespace {

// The one local file a drag or drop carries, else nothing.
std::optional<QString> DroppedFile(const QMimeData &Data) {
  // Two files at once, or a single web link, give nothing: opening takes exactly one board, and it
  // is read through a path on disk.
  const QList<QUrl> Urls = Data.urls();
  if (Urls.size() != 1 || !Urls.front().isLocalFile())
    return std::nullopt;
  return Urls.front().toLocalFile();
}

QString StrokeCount(std::uint32_t Strokes) {
  return Strokes == 1 ? QStringLiteral("1 stroke") : QStringLiteral("%1 strokes").arg(Strokes);
}

} // namespace

TBoardFiles::TBoardFiles(TBoard &Board, QWidget &Surface, QToolButton &RestoreButton, QObject *Parent)
    : QObject(Parent), fBoard(Board), fSurface(Surface), fRestoreButton(RestoreButton) {}

std::optional<QString> TBoardFiles::SaveTo(const QString &PngPath) {
  // The widget's size is in device-independent units, so the pixel ratio goes with it: a surface
  // of 1200 by 800 at ratio 2 makes a picture of 2400 by 1600 pixels.
  auto Error = SaveBoard(fBoard.Scene(), fSurface.size(), fSurface.devicePixelRatioF(), PngPath);
  // Only a successful save marks the board; MayLeave asks Unsaved afterwards to learn whether the
  // save went through.
  if (!Error)
    fBoard.MarkSaved();
  return Error;
}

void TBoardFiles::TakeDrops(QWidget &Window) {
  Window.setAcceptDrops(true);
  Window.installEventFilter(this);
}

// Runs ahead of the handling of the window given to TakeDrops. Drag-enter and drop end here with
// true, whether or not they carry a usable file, so the window itself does not see them; other
// events go on as usual.
bool TBoardFiles::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::DragEnter) {
    auto &Drag = static_cast<QDragEnterEvent &>(*Event);
    if (DroppedFile(*Drag.mimeData()))
      Drag.acceptProposedAction();
    else
      Drag.ignore();
    return true;
  }
  if (Event->type() == QEvent::Drop) {
    auto &Drop = static_cast<QDropEvent &>(*Event);
    if (const auto Path = DroppedFile(*Drop.mimeData())) {
      Drop.acceptProposedAction();
      // Watched can be cast because TakeDrops installs this filter on a QWidget; the question
      // about an unsaved drawing opens over it.
      CallReported("frmMain.drop", [&] { OpenAndSay(*Path, static_cast<QWidget *>(Watched)); });
    }
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

void TBoardFiles::SaveToPictures() {
  const auto Pictures = PicturesFolder();
  if (!Pictures) {
    emit Say(QStringLiteral("Not saved: there is no Pictures folder to save into (HOME is not set)"), cSaidShort);
    return;
  }
  const QString Folder = *Pictures;
  if (!QDir().mkpath(Folder)) {
    emit Say(QStringLiteral("Not saved: cannot make the folder %1").arg(Folder), cSaidShort);
    return;
  }
  const QString Path = Folder + QLatin1Char('/') + BoardFileName();
  if (const auto Error = SaveTo(Path))
    emit Say(QStringLiteral("Not saved: %1").arg(*Error), cSaidShort);
  else
    emit Say(QStringLiteral("Saved \u201c%1\u201d and its recording in %2").arg(QFileInfo(Path).fileName(), Folder),
             cSaidShort);
}

// Loads and checks without replacing the board, so callers can still back out. Only
// ERecordingError becomes text here; another exception passes on to the caller.
std::variant<std::vector<TSceneAction>, QString> TBoardFiles::Read(const QString &Path) const {
  std::vector<TSceneAction> Actions;
  try {
    Actions = LoadBoard(Path);
  } catch (const ERecordingError &Error) {
    return QStringLiteral("%1: %2").arg(Path, QString::fromStdString(Error.what()));
  }
  if (const auto Full = fBoard.Fits(Actions))
    return QStringLiteral("%1: %2").arg(Path, QString::fromStdString(*Full));
  return Actions;
}

std::optional<QString> TBoardFiles::Open(const QString &Path) {
  auto Actions = Read(Path);
  if (auto *Error = std::get_if<QString>(&Actions))
    return std::move(*Error);
  fBoard.Replace(std::get<std::vector<TSceneAction>>(Actions), true);
  return std::nullopt;
}

// Read first: a file that cannot be opened asks nothing and changes nothing. One that cannot
// be read stays in the bar long enough to be read.
std::optional<QString> TBoardFiles::OpenAndSay(const QString &Path, QWidget *AskOver) {
  auto Actions = Read(Path);
  if (auto *Error = std::get_if<QString>(&Actions)) {
    emit Say(QStringLiteral("Not opened: %1").arg(*Error), cSaidLong);
    return std::move(*Error);
  }
  // On Cancel the result is empty, just as after a successful open, so a caller cannot tell the
  // two apart by it. Without AskOver the drawing is replaced unasked.
  if (AskOver != nullptr && !MayLeave(*AskOver))
    return std::nullopt;
  fBoard.Replace(std::get<std::vector<TSceneAction>>(Actions), true);
  emit Say(QStringLiteral("Opened \u201c%1\u201d").arg(QFileInfo(Path).fileName()), cSaidShort);
  return std::nullopt;
}

// The journal a run before left (it ended without its window being closed) is kept aside
// while this run journals its own.
void TBoardFiles::StartJournal(const QString &Path, bool Restore) {
  if (Path.isEmpty()) {
    if (Restore)
      emit Say(QStringLiteral("Nothing to restore: this desktop keeps no journal of its board (HOME is not set)"),
               cSaidLong);
    return;
  }
  const QString Last = TBoardJournal::LastPath(Path);
  // QFile::rename does not overwrite, so the older kept journal is removed first. When Path has no
  // file, a journal already kept aside stays at Last and is read below all the same.
  if (QFileInfo::exists(Path)) {
    QFile::remove(Last);
    QFile::rename(Path, Last);
  }
  // Comes after the rename, so that this run's journal does not take the path while the last run's
  // file is still on it.
  fBoard.SetJournal(std::make_unique<TBoardJournal>(Path));
  auto Read =
      std::make_unique<TJournalRead>(ReadJournal(Last));
  // Past the drawing's limits it is no board this desktop would have kept: set aside too.
  if (const auto Full = Read->Problem ? std::nullopt : fBoard.Fits(Read->Actions))
    Read->Problem = QString::fromStdString(*Full);
  if (Read->Problem) {
    const auto Aside = Admission::KeepAside(Last);
    emit Say(QStringLiteral("The last board cannot be restored: %1 (%2)")
                 .arg(*Read->Problem, Aside ? QStringLiteral("set aside as %1").arg(*Aside) : Last),
             cSaidLong);
    return;
  }
  if (Read->Actions.empty()) {
    if (Restore)
      emit Say(QStringLiteral("Nothing to restore: the last board was closed or empty"), cSaidLong);
    return;
  }
  fLast = std::move(Read);
  // The time alone when it was today: the usual case, a crash moments ago.
  const QDateTime &Written = fLast->Written;
  // Written today at 14:05 it shows 14:05; written on 3 May it shows 3 May, 14:05, with the
  // month's name in the default locale.
  const QString When = QLocale().toString(Written, Written.date() == QDate::currentDate() ? QStringLiteral("HH:mm")
                                                                                          : QStringLiteral("d MMM, HH:mm"));
  fRestoreButton.setText(QStringLiteral("Restore the last board (%1, %2)").arg(StrokeCount(fLast->Strokes), When));
  fRestoreButton.show();
  // Goes straight to Restore, with no question about the current drawing; that also hides the
  // button shown just above. The parameter Restore hides the method of that name, hence the this.
  if (Restore)
    this->Restore();
}

// The restored board is journalled anew, so the last run's file is no longer needed.
void TBoardFiles::Restore() {
  if (!fLast)
    return;
  fBoard.Replace(fLast->Actions, false);
  // Copied before the reset frees it, for the message at the end.
  const std::uint32_t Strokes = fLast->Strokes;
  fLast.reset();
  fRestoreButton.hide();
  if (const auto *Journal = fBoard.Journal())
    QFile::remove(TBoardJournal::LastPath(Journal->Path()));
  emit Say(QStringLiteral("Restored the last board (%1)").arg(StrokeCount(Strokes)), cSaidShort);
}

void TBoardFiles::RestoreAsked(QWidget &Window) {
  if (fLast && MayLeave(Window))
    Restore();
}

bool TBoardFiles::MayLeave(QWidget &Window) {
  if (!fBoard.Unsaved())
    return true;
  QMessageBox Ask(QMessageBox::Question, Window.windowTitle(), QStringLiteral("Save this board?"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, &Window);
  Ask.setObjectName(QStringLiteral("dlgSaveBoard"));
  Ask.setInformativeText(QStringLiteral("It goes into your Pictures folder, with its recording."));
  Ask.setDefaultButton(QMessageBox::Save);
  // Escape counts as Cancel here. After Save the outcome is read from Unsaved, since
  // SaveToPictures returns nothing: a failed save leaves the answer false. Discard lets the caller
  // go on but changes nothing on the board itself.
  const int Answer = Ask.exec();
  if (Answer == QMessageBox::Save)
    SaveToPictures();
  // Cancelled, or not saved (the bar says why): the drawing stays.
  return Answer == QMessageBox::Discard || (Answer == QMessageBox::Save && !fBoard.Unsaved());
}

bool TBoardFiles::MayClose(QWidget &Window) {
  if (!MayLeave(Window))
    return false;
  // Discarded only once the presenter agreed to leave, so a run that ends while the question is
  // open has not given up its journal. There is none when StartJournal got an empty path.
  if (auto *Journal = fBoard.Journal())
    Journal->Discard();
  return true;
}
