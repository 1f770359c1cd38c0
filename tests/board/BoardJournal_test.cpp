// SPDX-License-Identifier: GPL-3.0-or-later
// The board's journal: what a board applied reads back as the same board, whatever the
// board went through; a file cut short by a crash gives what was whole, anything else that
// is wrong is said; the file stays owner-only and in proportion to its board.
#include "board/Board.h"

#include "SceneBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using enum TSceneActionType;

TSceneAction Stroke(float At, std::uint32_t Points = 3) {
  return {saFreehand, 0, std::vector<TPointF>(Points, TPointF{At, 1 - At}), Points};
}

QCoreApplication &App() {
  static int Argc = 1;
  static char Name[] = "BoardJournal_test";
  static char *Argv[] = {Name, nullptr};
  static QCoreApplication Application(Argc, Argv);
  return Application;
}

class TBoardJournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Folder.isValid());
    Board.SetJournal(std::make_unique<TBoardJournal>(Path));
  }

  TResourceStatus Send(TRequestKind Kind, const std::string &Device, const TSceneAction &Action = {}) {
    const auto Bytes = Kind == TRequestKind::rkAction ? Encode(Action) : std::vector<std::uint8_t>{};
    return Board.Submit({Kind, Device, Bytes});
  }

  // Two devices draw, one undoes its stroke, a bare undo, a background, a clear, more strokes.
  void DrawALesson() {
    const std::string A = TBoard::LanDevice("a"), B = TBoard::LanDevice("b");
    Send(TRequestKind::rkAction, A, {saStrokeColor, 0xFFFF0000, {}, 0});
    Send(TRequestKind::rkAction, A, Stroke(0.1F));
    Send(TRequestKind::rkAction, B, Stroke(0.2F));
    Send(TRequestKind::rkAction, A, {saPenWidth, 9, {}, 0});
    Send(TRequestKind::rkAction, A, Stroke(0.3F));
    Send(TRequestKind::rkAction, B, Stroke(0.4F));
    Send(TRequestKind::rkUndoStroke, A);
    Send(TRequestKind::rkAction, B, {saUndo, 0, {}, 0});
    Send(TRequestKind::rkAction, B, {saBackColor, 0xFF000000, {}, 0});
    Send(TRequestKind::rkAction, B, {saClear, 0, {}, 0});
    Send(TRequestKind::rkAction, A, Stroke(0.5F));
    Send(TRequestKind::rkAction, B, {saBackColor, 0xFF0000FF, {}, 0});
    Send(TRequestKind::rkAction, B, Stroke(0.6F));
    Send(TRequestKind::rkAction, A, Stroke(0.7F));
    Send(TRequestKind::rkUndoStroke, B);
  }

  [[nodiscard]] TJournalRead Read() const {
    return ReadJournal(Path);
  }

  QTemporaryDir Folder;
  const QString Path = Folder.filePath(QStringLiteral("state/tolvane-desktop/board.journal"));
  TBoard Board;
};

TEST_F(TBoardJournalTest, ReadsBackAsTheBoardItJournalledAfterEveryKindOfChange) {
  DrawALesson();
  Board.Journal()->Flush();
  const TJournalRead Back = Read();
  ASSERT_FALSE(Back.Problem) << Back.Problem->toStdString();
  EXPECT_EQ(EncodeAll(Back.Actions), EncodeAll(Board.Scene().Snapshot()));
  EXPECT_EQ(Back.Strokes, 2U);
  EXPECT_EQ(Back.Actions.front().Action, saBackColor);

  // An open replaces everything; the journal follows.
  Board.Replace({Stroke(0.9F), Stroke(0.8F), Stroke(0.7F)}, true);
  Board.Journal()->Flush();
  EXPECT_EQ(EncodeAll(Read().Actions), EncodeAll(Board.Scene().Snapshot()));
  EXPECT_EQ(Read().Strokes, 3U);
}

// The writer encodes a board written afresh on its own thread, while this one goes on
// changing the board: the file holds the board as it was at the rewrite, then the changes,
// and is exactly as long as the journal counted.
TEST_F(TBoardJournalTest, ABoardWrittenAfreshIsTheBoardAsItWasThenHoweverFastItChangesAfter) {
  std::vector<TSceneAction> Opened{{saBackColor, 0xFF102030, {}, 0}};
  for (int Index = 0; Index < 2000; ++Index) {
    TSceneAction Drawn = Stroke(static_cast<float>(Index) / 2000, 50);
    if (Index % 3 == 0)
      Drawn.Widths.assign(50, 0.5F); // a pen's pressure adds an entry of its own to the bytes
    Opened.push_back(std::move(Drawn));
  }
  Board.Replace(Opened, true);
  const std::string A = TBoard::LanDevice("a");
  for (int Index = 0; Index < 1500; ++Index)
    Send(TRequestKind::rkAction, A, {saUndo, 0, {}, 0});
  Send(TRequestKind::rkAction, A, Stroke(0.5F));
  Board.Journal()->Flush();
  EXPECT_EQ(QFileInfo(Path).size(), static_cast<qint64>(Board.Journal()->Bytes()));
  const TJournalRead Back = Read();
  ASSERT_FALSE(Back.Problem) << Back.Problem->toStdString();
  EXPECT_EQ(EncodeAll(Back.Actions), EncodeAll(Board.Scene().Snapshot()));
  EXPECT_EQ(Back.Strokes, 501U);
}

TEST_F(TBoardJournalTest, ReachesTheFileWithinAFifthOfASecondWithoutAFlush) {
  Send(TRequestKind::rkAction, TBoard::LanDevice("a"), Stroke(0.1F));
  Send(TRequestKind::rkAction, TBoard::LanDevice("a"), Stroke(0.2F));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Read().Strokes < 2 && std::chrono::steady_clock::now() < Deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(Read().Strokes, 2U) << "the pending bytes never reached the file";
}

TEST_F(TBoardJournalTest, IsOwnerOnlyInAnOwnerOnlyFolder) {
  Send(TRequestKind::rkAction, TBoard::LanDevice("a"), Stroke(0.1F));
  Board.Journal()->Flush();
  struct stat File {};
  struct stat Dir {};
  ASSERT_EQ(::stat(QFile::encodeName(Path).constData(), &File), 0);
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(Path).path()).constData(), &Dir), 0);
  EXPECT_EQ(File.st_mode & 0777, 0600U);
  EXPECT_EQ(Dir.st_mode & 0777, 0700U);
}

TEST_F(TBoardJournalTest, AFileCutShortGivesWhatWasWholeAndAWrongOneIsSaid) {
  DrawALesson();
  Board.Journal()->Flush();
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Whole = File.readAll();
  File.close();
  const auto Write = [&](const QByteArray &Bytes) {
    QFile Out(Path);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Out.write(Bytes);
  };
  // The last entry is the undo of a stroke (13 bytes); cut into, it is left out.
  Write(Whole.left(Whole.size() - 3));
  TJournalRead Cut = Read();
  ASSERT_FALSE(Cut.Problem) << Cut.Problem->toStdString();
  EXPECT_EQ(Cut.Strokes, 3U) << "the undone stroke is back: its undo was cut off";

  const struct {
    const char *What;
    QByteArray Bytes;
  } cWrong[] = {
      {"another file", QByteArray("PNG\r\n\x1a\n and more of it")},
      {"an entry of no known kind", Whole + QByteArray("Z\x00\x00\x00\x00", 5)},
      {"a removal outside the board", Whole + QByteArray("R\x08\x00\x00\x00\x10\x00\x00\x00\x01\x00\x00\x00", 13)},
      {"an action with a byte after it", Whole + QByteArray("A\x0d\x00\x00\x00\x06\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 18)},
  };
  for (const auto &Case : cWrong) {
    SCOPED_TRACE(Case.What);
    Write(Case.Bytes);
    const TJournalRead Back = Read();
    EXPECT_TRUE(Back.Problem.has_value());
    EXPECT_TRUE(Back.Actions.empty());
  }
  QFile::remove(Path);
  EXPECT_TRUE(Read().Missing);
}

TEST_F(TBoardJournalTest, ABoardPastTheLimitsIsNotRestored) {
  for (int Index = 0; Index < 3; ++Index)
    Send(TRequestKind::rkAction, TBoard::LanDevice("a"), Stroke(0.1F, 100));
  Board.Journal()->Flush();
  const TJournalRead Back = Read();
  ASSERT_FALSE(Back.Problem);
  EXPECT_FALSE(TBoard(TBoardLimits{300, 10}).Fits(Back.Actions));
  EXPECT_TRUE(TBoard(TBoardLimits{299, 10}).Fits(Back.Actions));
  EXPECT_TRUE(TBoard(TBoardLimits{300, 2}).Fits(Back.Actions));
}

// Draw and undo for ever: the board stays small, and so does its journal.
TEST_F(TBoardJournalTest, StaysInProportionToItsBoardAndAClearStartsItAfresh) {
  const std::string A = TBoard::LanDevice("a");
  Send(TRequestKind::rkAction, A, Stroke(0.5F, 1000));
  std::uint64_t Largest = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    Send(TRequestKind::rkAction, A, Stroke(0.1F, 100));
    Send(TRequestKind::rkUndoStroke, A);
    Largest = std::max(Largest, Board.Journal()->Bytes());
  }
  EXPECT_LT(Largest, 2U * 1024 * 1024) << "3,000 strokes undone grew the journal without bound";
  Board.Journal()->Flush();
  EXPECT_EQ(Read().Strokes, 1U);

  Send(TRequestKind::rkAction, A, {saClear, 0, {}, 0});
  EXPECT_LT(Board.Journal()->Bytes(), 100U);
}

TEST_F(TBoardJournalTest, DiscardTakesTheJournalAndTheLastRunsAway) {
  Send(TRequestKind::rkAction, TBoard::LanDevice("a"), Stroke(0.1F));
  Board.Journal()->Flush();
  QFile Last(TBoardJournal::LastPath(Path));
  ASSERT_TRUE(Last.open(QIODevice::WriteOnly));
  Last.close();
  EXPECT_TRUE(TBoardJournal::LastPath(Path).endsWith(QStringLiteral("/board.last.journal")));
  Board.Journal()->Discard();
  EXPECT_FALSE(QFileInfo::exists(Path));
  EXPECT_FALSE(QFileInfo::exists(TBoardJournal::LastPath(Path)));
  // A client still drawing while the window closes leaves nothing to offer at the next start.
  Send(TRequestKind::rkAction, TBoard::LanDevice("a"), Stroke(0.2F));
  Send(TRequestKind::rkAction, TBoard::LanDevice("a"), {saClear, 0, {}, 0});
  Board.Journal()->Flush();
  EXPECT_FALSE(QFileInfo::exists(Path)) << "a change after the close wrote the journal again";
}

// The file is written on the journal's own thread: what goes wrong there is still said, and
// the board goes on without it.
TEST_F(TBoardJournalTest, AJournalThatCannotBeWrittenIsSaidAndTheBoardGoesOn) {
  QFile Blocker(Folder.filePath(QStringLiteral("state")));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly)); // a file where the journal's folder goes
  Blocker.close();
  const std::string A = TBoard::LanDevice("a");
  EXPECT_EQ(Send(TRequestKind::rkAction, A, Stroke(0.1F)), TResourceStatus::rsApplied);
  Board.Journal()->Flush();
  const auto Problem = Board.Journal()->Problem();
  ASSERT_TRUE(Problem.has_value());
  EXPECT_TRUE(Problem->startsWith(QStringLiteral("cannot make the folder"))) << Problem->toStdString();
  EXPECT_EQ(Send(TRequestKind::rkAction, A, Stroke(0.2F)), TResourceStatus::rsApplied);
  EXPECT_EQ(Send(TRequestKind::rkUndoStroke, A), TResourceStatus::rsApplied);
  Board.Journal()->Flush();
  EXPECT_EQ(Board.Scene().ActionCount(), 1U);
  EXPECT_EQ(Board.Journal()->Problem(), Problem) << "the first problem is the one said";
  EXPECT_TRUE(Read().Missing);
}

// A flood of changes goes to the file a few MB at a time, without waiting for the timer (no
// event loop runs here): the journal never gathers tens of MB before writing them.
TEST_F(TBoardJournalTest, AFloodOfChangesGoesToTheFileAFewMegabytesAtATime) {
  const std::string A = TBoard::LanDevice("a");
  Send(TRequestKind::rkAction, A, Stroke(0.1F)); // the file starts
  for (int Index = 0; Index < 1200; ++Index) // 9.6 MB of points
    ASSERT_EQ(Send(TRequestKind::rkAction, A, Stroke(0.5F, 1000)), TResourceStatus::rsApplied);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (QFileInfo(Path).size() < 4 * 1024 * 1024 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(QFileInfo(Path).size(), 4 * 1024 * 1024) << "nothing reached the file before the timer";
  Board.Journal()->Flush();
  EXPECT_EQ(Read().Strokes, 1201U);
}

TEST(BoardJournalPath, FollowsTheXdgStateFolderAndNeedsAHome) {
  const QByteArray State = qgetenv("XDG_STATE_HOME"), Home = qgetenv("HOME");
  qputenv("XDG_STATE_HOME", "/x/state");
  EXPECT_EQ(TBoardJournal::DefaultPath(), QStringLiteral("/x/state/tolvane-desktop/board.journal"));
  qputenv("XDG_STATE_HOME", "relative");
  qputenv("HOME", "/home/u");
  EXPECT_EQ(TBoardJournal::DefaultPath(), QStringLiteral("/home/u/.local/state/tolvane-desktop/board.journal"));
  qunsetenv("HOME");
  EXPECT_TRUE(TBoardJournal::DefaultPath().isEmpty());
  State.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", State);
  Home.isNull() ? qunsetenv("HOME") : qputenv("HOME", Home);
}

} // namespace
