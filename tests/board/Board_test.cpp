// SPDX-License-Identifier: GPL-3.0-or-later
// The board's one entry point: requests from a LAN client and a page, each with the status
// it gets, the change it tells and the drawing it leaves; refusals change nothing.
#include "board/Board.h"

#include "SceneBytes.h"


#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enum TSceneActionType;
using enum TResourceStatus;

// All points sit at the centre because only their number matters here. PointCount is set to that
// same number, so the encoded stroke is one the board can take.
TSceneAction Stroke(std::uint32_t Points = 2) {
  return {saFreehand, 0, std::vector<TPointF>(Points, TPointF{0.5F, 0.5F}), Points};
}

// What the board told while one request ran.
struct TTold {
  // The step table fills this by position, so {0, 1, 0, 0, {}} means one Removed and nothing else.
  // Reordering the members would silently change what the rows expect.
  int Appended = 0, Removed = 0, Reset = 0, Background = 0;
  std::vector<std::string> InkEnded;
};

class TBoardTest : public ::testing::Test {
protected:
  void SetUp() override { Watch(); }

  // No receiver object is given, so Qt calls the lambdas directly and the counts are final when
  // Submit returns. They write through this, so Send can empty Told in place without connecting
  // again.
  void Watch() {
    QObject::connect(&Board, &TBoard::Appended, [this] { ++Told.Appended; });
    QObject::connect(&Board, &TBoard::Removed, [this] { ++Told.Removed; });
    QObject::connect(&Board, &TBoard::Reset, [this] { ++Told.Reset; });
    QObject::connect(&Board, &TBoard::BackgroundChanged, [this] { ++Told.Background; });
    QObject::connect(&Board, &TBoard::InkEnded, [this](const std::string &Device) { Told.InkEnded.push_back(Device); });
  }

  // Told is emptied before the request, so afterwards it holds that one request's signals only.
  // Calls that go round Submit, such as Replace, have to empty it themselves.
  TResourceStatus Send(TRequestKind Kind, const std::string &Device, const std::vector<std::uint8_t> &Bytes = {}) {
    Told = {};
    return Board.Submit({Kind, Device, Bytes});
  }

  // Ten points and four kept actions: small enough to reach either limit in a few requests.
  TBoard Board{TBoardLimits{10, 4}};
  TTold Told;
  const std::string Laptop = TBoard::LanDevice("a1b2");
  // Sixteen bytes of 7 become web: followed by 07 sixteen times, the name the step table spells
  // out.
  const std::string Phone = TBoard::WebDevice(QByteArray(16, '\x07'));
};

TEST(BoardDevices, LanAndPageNamesNeverMeet) {
  EXPECT_EQ(TBoard::LanDevice("x"), "lan:x");
  // Each byte becomes two lower-case hex digits, with the leading zero kept.
  EXPECT_EQ(TBoard::WebDevice(QByteArray("\x01\xff", 2)), "web:01ff");
  EXPECT_TRUE(TBoard::IsWebDevice(TBoard::WebDevice("x")));
  // The prefix goes in front whatever the id holds. This one becomes lan:web:x, so an id that
  // looks like a page's name is still a LAN name.
  EXPECT_FALSE(TBoard::IsWebDevice(TBoard::LanDevice("web:x")));
}

TEST_F(TBoardTest, TwoDevicesRequestsGetTheirStatusTellTheirChangeAndLeaveTheirDrawing) {
  // Cut lacks its last byte and Trailing has one too many: an action must use up exactly the bytes
  // that were sent.
  auto Cut = Encode(Stroke());
  Cut.pop_back();
  auto Trailing = Encode(Stroke());
  Trailing.push_back(0);
  // The rows run in order on one board, so each Kept builds on the row before. The two strokes
  // hold 4 points, so one of 7 would make 11 against the limit of 10. The laptop's undo takes both
  // its colour and its stroke, 3 kept down to 1, yet tells a single Removed. A refused action that
  // had bytes still ends its sender's ink.
  const struct {
    const char *What;
    TRequestKind Kind;
    bool FromPhone;
    std::vector<std::uint8_t> Bytes;
    TResourceStatus Status;
    TTold Told;
    std::uint32_t Kept; // kept actions afterwards
    bool Reported;      // the refusal has words for the report
  } cSteps[] = {
      {"the laptop's colour", TRequestKind::rkAction, false, Encode({saStrokeColor, 0xFFFF0000, {}, 0}), rsApplied, {1, 0, 0, 0, {}}, 1, false},
      {"the laptop's stroke ends its ink", TRequestKind::rkAction, false, Encode(Stroke()), rsApplied, {1, 0, 0, 0, {"lan:a1b2"}}, 2, false},
      {"the phone's stroke", TRequestKind::rkAction, true, Encode(Stroke()), rsApplied, {1, 0, 0, 0, {"web:07070707070707070707070707070707"}}, 3, false},
      {"a cut action", TRequestKind::rkAction, true, Cut, rsMalformed, {0, 0, 0, 0, {"web:07070707070707070707070707070707"}}, 3, true},
      {"a byte after the action", TRequestKind::rkAction, false, Trailing, rsMalformed, {0, 0, 0, 0, {"lan:a1b2"}}, 3, true},
      {"no bytes at all", TRequestKind::rkAction, false, {}, rsMalformed, {}, 3, false},
      {"a stroke past the points left", TRequestKind::rkAction, true, Encode(Stroke(7)), rsFull, {0, 0, 0, 0, {"web:07070707070707070707070707070707"}}, 3, true},
      {"the laptop undoes its stroke and colour", TRequestKind::rkUndoStroke, false, {}, rsApplied, {0, 1, 0, 0, {}}, 1, false},
      {"and has nothing more of its own", TRequestKind::rkUndoStroke, false, {}, rsNotAllowed, {}, 1, true},
      {"a background", TRequestKind::rkAction, false, Encode({saBackColor, 0xFF000000, {}, 0}), rsApplied, {0, 0, 0, 1, {}}, 1, false},
      {"a bare undo drops the last kept action", TRequestKind::rkAction, false, Encode({saUndo, 0, {}, 0}), rsApplied, {0, 1, 0, 0, {}}, 0, false},
      {"a bare undo of nothing still shows the board again", TRequestKind::rkAction, true, Encode({saUndo, 0, {}, 0}), rsApplied, {0, 1, 0, 0, {}}, 0, false},
      {"the phone draws again", TRequestKind::rkAction, true, Encode(Stroke()), rsApplied, {1, 0, 0, 0, {"web:07070707070707070707070707070707"}}, 1, false},
      {"a leave ends ink, keeps the drawing", TRequestKind::rkLeave, true, {}, rsApplied, {0, 0, 0, 0, {"web:07070707070707070707070707070707"}}, 1, false},
      {"an unpair clears", TRequestKind::rkUnpair, false, {}, rsApplied, {0, 0, 1, 0, {"lan:a1b2"}}, 0, false},
  };
  for (const auto &Step : cSteps) {
    SCOPED_TRACE(Step.What);
    EXPECT_EQ(Send(Step.Kind, Step.FromPhone ? Phone : Laptop, Step.Bytes), Step.Status);
    EXPECT_EQ(Told.Appended, Step.Told.Appended);
    EXPECT_EQ(Told.Removed, Step.Told.Removed);
    EXPECT_EQ(Told.Reset, Step.Told.Reset);
    EXPECT_EQ(Told.Background, Step.Told.Background);
    EXPECT_EQ(Told.InkEnded, Step.Told.InkEnded);
    EXPECT_EQ(Board.Scene().ActionCount(), Step.Kept);
    // The refusal text belongs to the latest request only: an applied row straight after a refused
    // one expects it to be empty again.
    EXPECT_EQ(!Board.Refusal().empty(), Step.Reported) << Board.Refusal();
  }
  // An earlier row set the background to 0xFF000000, so green here cannot be the starting colour
  // left untouched.
  EXPECT_EQ(Board.Scene().ClearColor(), TAlphaColors::Green) << "the unpair's clear resets the background";
}

TEST_F(TBoardTest, TheLimitsCountKeptActionsAndPointsAndOpensAreCheckedBeforeAnythingChanges) {
  // Pen widths carry no points, so these four reach the action limit while the point limit stays
  // unused. The fifth is then refused for its count alone.
  for (int Index = 0; Index < 4; ++Index)
    ASSERT_EQ(Send(TRequestKind::rkAction, Laptop, Encode({saPenWidth, 3, {}, 0})), rsApplied);
  EXPECT_EQ(Send(TRequestKind::rkAction, Laptop, Encode({saPenWidth, 3, {}, 0})), rsFull);
  EXPECT_NE(Board.Refusal().find("the drawing is full (4 actions, 0 points)"), std::string::npos) << Board.Refusal();
  EXPECT_EQ(Send(TRequestKind::rkAction, Laptop, Encode({saBackColor, 0xFF000000, {}, 0})), rsApplied)
      << "what keeps nothing still goes";

  const std::vector<TSceneAction> TooMany(5, TSceneAction{saPenWidth, 1, {}, 0});
  EXPECT_TRUE(Board.Fits(TooMany).has_value());
  // Ten points are exactly the limit and still fit. The board already holds four actions, so Fits
  // weighs the list as a replacement for them, not as an addition.
  const std::vector<TSceneAction> Fits{Stroke(10)};
  EXPECT_FALSE(Board.Fits(Fits).has_value());
  EXPECT_EQ(Board.Scene().ActionCount(), 4U) << "checking changes nothing";
}

TEST_F(TBoardTest, ReplacingIsNobodysToUndoAndSavingIsTracked) {
  EXPECT_TRUE(Board.Empty());
  EXPECT_FALSE(Board.Unsaved()) << "an empty board has nothing to save";
  Send(TRequestKind::rkAction, Laptop, Encode(Stroke()));
  EXPECT_TRUE(Board.Unsaved());
  Board.MarkSaved();
  EXPECT_FALSE(Board.Unsaved());

  Told = {};
  // The second argument says whether the actions are already in a file: true leaves nothing to
  // save, false leaves the board unsaved.
  Board.Replace({Stroke(), Stroke()}, true);
  EXPECT_EQ(Told.Reset, 1);
  EXPECT_FALSE(Board.Unsaved()) << "an opened file is saved already";
  EXPECT_EQ(Send(TRequestKind::rkUndoStroke, Laptop), rsNotAllowed) << "an opened stroke is nobody's";
  Board.Replace({Stroke()}, false);
  EXPECT_TRUE(Board.Unsaved()) << "a restored board was never saved";

  // A background is not among the kept actions, so Empty cannot go by the action count alone.
  Board.Replace({TSceneAction{saBackColor, 0xFF000000, {}, 0}}, false);
  EXPECT_FALSE(Board.Empty()) << "a background alone is a drawing";
}

// A device's stroke in progress: the board passes on the points it takes, once each, up to
// the cap; a cancel, the finished stroke or a leave ends it.
TEST_F(TBoardTest, StrokesInProgressArePassedOnOnceEachUpToTheCap) {
  // The connection keeps a reference to Drawn, and the board outlives this body, so no ink may be
  // submitted after it, for example from a TearDown.
  std::vector<TInkProgress> Drawn;
  QObject::connect(&Board, &TBoard::InkProgressed,
                   [&](const std::string &, const TInkProgress &Progress) { Drawn.push_back(Progress); });
  // First is the index, within the whole stroke, of the first point sent. It lets the board tell a
  // resend from new points.
  const auto Ink = [](std::uint32_t Stroke, std::uint32_t First, std::size_t Points, bool Cancel = false) {
    TInkProgress Progress{Stroke, First, 0xFF0000FF, 3, Cancel, std::vector<TPointF>(Points, TPointF{0.5F, 0.5F})};
    return EncodeInkProgress(Progress);
  };
  // These rows share one board too. After 4 and 3 points it holds 0 to 6. A resend of 5 to 8
  // passes on only 7 and 8, and points sent as 20 and 21 join on as 9 and 10. A new stroke number
  // starts again at 0, and its 2 points leave room for cMaxInkPoints - 2 more.
  const struct {
    const char *What;
    std::vector<std::uint8_t> Bytes;
    TResourceStatus Status;
    std::uint32_t First; // of what is passed on; nothing passed on: no Count
    std::size_t Count;
    bool Ended;
  } cSteps[] = {
      {"a new stroke", Ink(1, 0, 4), rsApplied, 0, 4, false},
      {"its next points", Ink(1, 4, 3), rsApplied, 4, 3, false},
      {"a resend after a reconnect: only what is new", Ink(1, 5, 4), rsApplied, 7, 2, false},
      {"past a gap: joined on", Ink(1, 20, 2), rsApplied, 9, 2, false},
      {"another stroke starts afresh", Ink(2, 0, 2), rsApplied, 0, 2, false},
      {"past the cap: what fits, and the word", Ink(2, 2, cMaxInkPoints), rsFull, 2, cMaxInkPoints - 2, false},
      {"a cancel ends it", Ink(2, 0, 0, true), rsApplied, 0, 0, true},
      {"bytes that are none", {1, 2, 3}, rsMalformed, 0, 0, false},
  };
  for (const auto &Step : cSteps) {
    SCOPED_TRACE(Step.What);
    Drawn.clear();
    EXPECT_EQ(Send(TRequestKind::rkProgress, Laptop, Step.Bytes), Step.Status);
    EXPECT_TRUE(Board.Refusal().empty()) << "a stroke in progress is worth no report";
    if (Step.Count > 0) {
      // This has to stop the test on failure, because the next lines read Drawn[0].
      ASSERT_EQ(Drawn.size(), 1U);
      EXPECT_EQ(Drawn[0].First, Step.First);
      EXPECT_EQ(Drawn[0].Points.size(), Step.Count);
    }
    // Malformed progress tells no InkEnded, whereas a malformed action that has bytes does.
    EXPECT_EQ(Told.InkEnded.size(), Step.Ended ? 1U : 0U);
  }
  // Ink is kept per device, so both can have a stroke in progress at once; each is then ended in a
  // different way.
  Send(TRequestKind::rkProgress, Laptop, Ink(3, 0, 2));
  Send(TRequestKind::rkProgress, Phone, Ink(1, 0, 2));
  EXPECT_EQ(Board.InkDevices().size(), 2U);
  Send(TRequestKind::rkAction, Laptop, Encode(Stroke()));
  Send(TRequestKind::rkLeave, Phone);
  EXPECT_TRUE(Board.InkDevices().empty()) << "the finished stroke and the leave end the ink";
  EXPECT_EQ(Board.Scene().ActionCount(), 1U) << "ink never enters the drawing";
}

TEST(BoardStatusText, EveryRefusalHasWordsForThePage) {
  // The statuses are listed by hand, so a new refusal is covered only once it is added here.
  for (const auto Status : {rsMalformed, rsFull, rsNotAllowed, rsFailed, rsUnknownHint})
    EXPECT_FALSE(TBoard::StatusText(Status).isEmpty()) << static_cast<int>(Status);
  EXPECT_TRUE(TBoard::StatusText(rsApplied).isEmpty());
}

} // namespace
