// SPDX-License-Identifier: GPL-3.0-or-later
// TBoardFiles: the desktop's board on disk. Saving it as a picture with its recording,
// opening a saved one (named, or dropped on the window), the journal a crashed run left and
// its offer in the bar, and the question before a drawing never saved is replaced.
#pragma once

#include "board/Board.h"
#include "board/BoardJournal.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QToolButton;
class QWidget;

/// Works on Board, shown on Surface (pictures are saved at its size in pixels), offers the
/// last run's board on RestoreButton, and says in the bar (Say) what became of each step.
/// A drawing never saved is asked about before anything takes its place, at the presenter's
/// hand: a dropped file, the restore button, closing the window.
class TBoardFiles final : public QObject {
  Q_OBJECT

public:
  /// How long the bar shows what a save or an open did, and a problem that needs reading.
  static constexpr std::chrono::milliseconds cSaidShort{5000};
  static constexpr std::chrono::milliseconds cSaidLong{30000};

  TBoardFiles(TBoard &Board, QWidget &Surface, QToolButton &RestoreButton, QObject *Parent = nullptr);

  /// Saves the board as a PNG of the surface, with its recording beside it (".rec"). An
  /// error in words, or nothing.
  std::optional<QString> SaveTo(const QString &PngPath);
  /// Saves into the user's Pictures folder and says so.
  void SaveToPictures();
  /// Shows a saved board (its recording, or the PNG beside one), ready for more drawing. A
  /// file that cannot be read, or past the drawing's limits, changes nothing.
  std::optional<QString> Open(const QString &Path);
  /// Open, saying what became of it; with AskOver, a drawing never saved is asked about
  /// there first (kept on Cancel: nothing is opened, and no error).
  std::optional<QString> OpenAndSay(const QString &Path, QWidget *AskOver = nullptr);
  /// One local file dropped on Window is opened, and said.
  void TakeDrops(QWidget &Window);

  /// Journals the board to Path from now on; a journal a run before left there is kept aside
  /// and offered, or restored at once with Restore. Empty Path: nothing is journalled.
  void StartJournal(const QString &Path, bool Restore);
  /// Shows the board that was offered.
  void Restore();
  /// The restore button: Restore, once a drawing never saved was asked about over Window.
  void RestoreAsked(QWidget &Window);
  /// The presenter closes Window: a drawing never saved is asked about first. False when
  /// the window stays; else the journal goes with the board.
  bool MayClose(QWidget &Window);

signals:
  void Say(const QString &Text, std::chrono::milliseconds For);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  /// "Save this board?" over Window when the drawing was never saved: false when the
  /// presenter cancelled, or saving failed (the bar says why).
  bool MayLeave(QWidget &Window);
  /// The actions of a saved board, or why it cannot be opened.
  [[nodiscard]] std::variant<std::vector<TSceneAction>, QString> Read(const QString &Path) const;

  TBoard &fBoard;
  QWidget &fSurface;
  QToolButton &fRestoreButton;
  std::unique_ptr<TJournalRead> fLast; // the last run's board while it is offered
};
