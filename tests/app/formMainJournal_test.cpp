// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain and the board's journal: a run that ended without its window being closed leaves
// its board, which the next run offers in the bar (or restores at once when asked); a
// journal that cannot be read is set aside and said; closing a drawing never saved, or
// replacing it with a restored or dropped board, asks "Save this board?", and a closed board
// leaves no journal.
#include "EventWait.h"
#include "ScopedEnvironment.h"
#include "UiTestSupport.h"

#include "formMain.h"
#include "SceneBytes.h"
#include "ui/Viewport3D.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using enum TSceneActionType;

TSceneAction Stroke(float At) { return {saFreehand, 0, {{At, At}, {1 - At, At}}, 2}; }

class TfrmMainJournalTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Folder.isValid()); }

  std::unique_ptr<TfrmMain> Start(bool Restore = false) {
    auto Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(),
                                           TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {},
                                                         .JournalPath = Journal, .Restore = Restore});
    ShowAndWait(*Form);
    return Form;
  }

  static void Draw(TfrmMain &Form, const std::string &Device, const TSceneAction &Action) {
    const auto Bytes = Encode(Action);
    ASSERT_EQ(Form.BoardRequest({TRequestKind::rkAction, Device, Bytes}, "test"), TResourceStatus::rsApplied);
  }

  /// A run that draws Strokes strokes and background black, then ends as a crash would: its
  /// window is never closed.
  void RunThatCrashes(int Strokes) {
    auto Form = Start();
    Draw(*Form, TBoard::LanDevice("a"), {saBackColor, 0xFF000000, {}, 0});
    for (int Index = 0; Index < Strokes; ++Index)
      Draw(*Form, TBoard::LanDevice("a"), Stroke(0.1F * static_cast<float>(Index)));
    Drawn = EncodeAll(Form->Scene()->Snapshot());
  }

  /// Does what the presenter does, answering the question, if one comes, with Answer.
  template <class TAction> static void Answering(QMessageBox::StandardButton Answer, bool &Asked, TAction &&Action) {
    Asked = false;
    QTimer::singleShot(0, [&] {
      auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (Box == nullptr)
        return;
      Asked = Box->text() == QStringLiteral("Save this board?");
      Box->button(Answer)->click();
    });
    Action();
    Settle();
  }

  /// Closes Form as the presenter does, answering as Answering.
  static bool CloseAnswering(TfrmMain &Form, QMessageBox::StandardButton Answer, bool &Asked) {
    bool Closed = false;
    Answering(Answer, Asked, [&] { Closed = Form.close(); });
    return Closed;
  }

  /// Drops the file at Path on Form, as from a file manager.
  static void Drop(TfrmMain &Form, const QString &Path) {
    QMimeData Mime;
    Mime.setUrls({QUrl::fromLocalFile(Path)});
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Dropped(QPointF(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &Dropped);
  }

  QTemporaryDir Folder;
  const QString Journal = Folder.filePath(QStringLiteral("state/board.journal"));
  std::vector<std::uint8_t> Drawn;
};

TEST_F(TfrmMainJournalTest, AfterACrashTheBarOffersTheLastBoardAndItsButtonBringsItBack) {
  RunThatCrashes(3);
  auto Form = Start();
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U) << "the board starts empty, as always";
  ASSERT_TRUE(Form->btnRestore().isVisible());
  EXPECT_TRUE(Form->btnRestore().text().startsWith(QStringLiteral("Restore the last board (3 strokes, ")))
      << Form->btnRestore().text().toStdString();
  Form->btnRestore().click();
  EXPECT_EQ(EncodeAll(Form->Scene()->Snapshot()), Drawn);
  EXPECT_FALSE(Form->btnRestore().isVisible());
  EXPECT_TRUE(Form->BarText().startsWith(QStringLiteral("Restored the last board (3 strokes)")))
      << Form->BarText().toStdString();
  EXPECT_TRUE(Form->Board()->Unsaved()) << "a restored board was never saved";

  // Restored, it is journalled again: a second crash loses it no more than the first.
  Form.reset();
  auto Again = Start(true);
  EXPECT_EQ(EncodeAll(Again->Scene()->Snapshot()), Drawn);
}

TEST_F(TfrmMainJournalTest, RestoreAtTheStartBringsItBackAtOnceOrSaysThereIsNothing) {
  {
    auto Nothing = Start(true);
    EXPECT_EQ(Nothing->Scene()->ActionCount(), 0U);
    EXPECT_TRUE(Nothing->BarText().startsWith(QStringLiteral("Nothing to restore"))) << Nothing->BarText().toStdString();
  }
  RunThatCrashes(1);
  auto Form = Start(true);
  EXPECT_EQ(EncodeAll(Form->Scene()->Snapshot()), Drawn);
  EXPECT_FALSE(Form->btnRestore().isVisible());
  EXPECT_TRUE(Form->BarText().startsWith(QStringLiteral("Restored the last board (1 stroke)")))
      << Form->BarText().toStdString();
}

TEST_F(TfrmMainJournalTest, AJournalThatCannotBeReadIsSetAsideAndSaid) {
  QDir().mkpath(QFileInfo(Journal).path());
  QFile Bad(Journal);
  ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
  Bad.write("not a journal at all");
  Bad.close();
  auto Form = Start(true);
  EXPECT_FALSE(Form->btnRestore().isVisible());
  EXPECT_TRUE(Form->BarText().startsWith(QStringLiteral("The last board cannot be restored: it is no board journal")))
      << Form->BarText().toStdString();
  const QStringList Aside =
      QDir(QFileInfo(Journal).path()).entryList({QStringLiteral("board.last.journal.unreadable-*")}, QDir::Files);
  EXPECT_EQ(Aside.size(), 1) << "the unreadable journal was not kept for a look";
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U);
}

TEST_F(TfrmMainJournalTest, ClosingADrawingNeverSavedAsksAndAClosedBoardLeavesNoJournal) {
  const TScopedEnvironment Home{{"HOME", Folder.filePath(QStringLiteral("home")).toLocal8Bit()},
                                {"XDG_PICTURES_DIR", std::nullopt}};
  bool Asked = false;
  {
    auto Empty = Start();
    EXPECT_TRUE(CloseAnswering(*Empty, QMessageBox::Cancel, Asked));
    EXPECT_FALSE(Asked) << "an empty board was asked about";
  }
  auto Form = Start();
  Draw(*Form, TBoard::LanDevice("a"), Stroke(0.2F));
  EXPECT_FALSE(CloseAnswering(*Form, QMessageBox::Cancel, Asked));
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(Form->isVisible()) << "Cancel closed the window";

  EXPECT_TRUE(CloseAnswering(*Form, QMessageBox::Save, Asked));
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(Form->Board()->Unsaved());
  EXPECT_EQ(QDir(Folder.filePath(QStringLiteral("home/Pictures"))).entryList(QDir::Files).size(), 2)
      << "Save did not put the picture and its recording into Pictures";
  EXPECT_FALSE(Form->isVisible()) << "saved, the window closes";
  EXPECT_FALSE(QFileInfo::exists(Journal)) << "a board closed by the presenter left its journal";

  auto Next = Start();
  EXPECT_FALSE(Next->btnRestore().isVisible()) << "a closed board is offered back";
  Draw(*Next, TBoard::LanDevice("a"), Stroke(0.3F));
  EXPECT_TRUE(CloseAnswering(*Next, QMessageBox::Discard, Asked));
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(QFileInfo::exists(Journal));
}

// The restore button and a dropped board replace the drawing: one never saved is asked about
// first, and Cancel keeps it. A file that cannot be opened asks nothing.
TEST_F(TfrmMainJournalTest, ARestoreOrADropOverADrawingNeverSavedAsksFirstAndCancelKeepsIt) {
  RunThatCrashes(2);
  auto Form = Start();
  Draw(*Form, TBoard::LanDevice("b"), Stroke(0.5F));
  const auto Mine = EncodeAll(Form->Scene()->Snapshot());
  bool Asked = false;
  Answering(QMessageBox::Cancel, Asked, [&] { Form->btnRestore().click(); });
  EXPECT_TRUE(Asked);
  EXPECT_EQ(EncodeAll(Form->Scene()->Snapshot()), Mine) << "Cancel let the last board replace the drawing";
  EXPECT_TRUE(Form->btnRestore().isVisible()) << "cancelled, the last board is no longer offered";
  Answering(QMessageBox::Discard, Asked, [&] { Form->btnRestore().click(); });
  EXPECT_TRUE(Asked);
  EXPECT_EQ(EncodeAll(Form->Scene()->Snapshot()), Drawn);

  const QString Saved = Folder.filePath(QStringLiteral("two.png"));
  ASSERT_EQ(Form->SaveBoardTo(Saved), std::nullopt);
  Draw(*Form, TBoard::LanDevice("b"), Stroke(0.7F));
  const auto More = EncodeAll(Form->Scene()->Snapshot());
  Answering(QMessageBox::Cancel, Asked, [&] { Drop(*Form, Folder.filePath(QStringLiteral("missing.rec"))); });
  EXPECT_FALSE(Asked) << "a file that cannot be opened was asked about";
  EXPECT_TRUE(Form->BarText().startsWith(QStringLiteral("Not opened: "))) << Form->BarText().toStdString();
  Answering(QMessageBox::Cancel, Asked, [&] { Drop(*Form, Saved); });
  EXPECT_TRUE(Asked);
  EXPECT_EQ(EncodeAll(Form->Scene()->Snapshot()), More) << "Cancel let the dropped board replace the drawing";
  Answering(QMessageBox::Discard, Asked, [&] { Drop(*Form, Saved); });
  EXPECT_TRUE(Asked);
  EXPECT_EQ(EncodeAll(Form->Scene()->Snapshot()), Drawn);
  EXPECT_FALSE(Form->Board()->Unsaved()) << "an opened board is what its file holds";
}

} // namespace
