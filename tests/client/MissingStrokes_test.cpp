// SPDX-License-Identifier: GPL-3.0-or-later
// Which of a client's strokes a board it is told lacks: compared as the board travels (points
// on its grid, widths in 255ths), each stroke of the board answering for one of the client's.
#include "MissingStrokes.h"

#include <gtest/gtest.h>

namespace {

using enum TSceneActionType;

TSceneAction Stroke(float Y, std::vector<float> Widths = {}) {
  return {saFreehand, 0, {{0.1F, Y}, {0.5F, Y + 0.01F}, {0.9F, Y}}, 3, std::move(Widths)};
}

// The board as a whole board message tells it.
TBoardPicture Told(const std::vector<TSceneAction> &Actions) {
  const auto Message = EncodeBoardView(0xFF008000, Actions, std::vector<bool>(Actions.size(), false));
  return std::get<TBoardPicture>(*DecodeView(Message));
}

TEST(MissingStrokes, WhatTheBoardLacksIsLeftWithItsPenAndWhatItHoldsIsTheRest) {
  TScene Own;
  for (const TSceneAction &Action : std::vector<TSceneAction>{{saStrokeColor, 0xFFFF0000, {}, 0}, Stroke(0.2F),
                                                               {saPenWidth, 7, {}, 0}, Stroke(0.4F, {0.2F, 0.9F, 0.5F}),
                                                               Stroke(0.2F), Stroke(0.6F)})
    Own.AddAction(Action);
  const auto Strokes = StrokesOf(Own);
  ASSERT_EQ(Strokes.size(), 4U);
  EXPECT_EQ(Strokes[1][0].Data, 0xFFFF0000U); // each with the pen it was drawn with
  EXPECT_EQ(Strokes[1][1].Data, 7U);

  const struct {
    const char *What;
    std::vector<TSceneAction> Board;
    std::vector<float> Missing; // the Y of each stroke left, in order
  } cCases[] = {
      {"an empty board lacks them all", {}, {0.2F, 0.4F, 0.2F, 0.6F}},
      {"a board that holds them all, on its grid, lacks none",
       {Stroke(0.2F), Stroke(0.4F, {0.2F, 0.9F, 0.5F}), Stroke(0.2F), Stroke(0.6F)}, {}},
      {"one stroke of the board answers for one of the client's", {Stroke(0.2F), Stroke(0.6F)}, {0.4F, 0.2F}},
      {"other strokes and other widths are not the client's",
       {Stroke(0.3F), Stroke(0.4F, {0.2F, 0.9F, 0.6F}), {saPenWidth, 9, {}, 0}}, {0.2F, 0.4F, 0.2F, 0.6F}},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    std::vector<float> Left;
    for (const auto &Group : MissingFrom(Strokes, Told(Case.Board)))
      Left.push_back(Group.back().Points.front().Y);
    EXPECT_EQ(Left, Case.Missing);
    EXPECT_EQ(HeldBy(Strokes, Told(Case.Board)).size(), Strokes.size() - Case.Missing.size()); // the others
  }
}

} // namespace
