// SPDX-License-Identifier: GPL-3.0-or-later
// The client's strokes in flight end on the desktop's word, whichever comes first: told of
// as kept (before or after the answer), held in a whole board (on the view's grid), or
// refused; an applied answer alone keeps a stroke shown.
#include "StrokesInFlight.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using enum TSceneActionType;

std::vector<TSceneAction> Group(float Y) {
  const std::vector<TPointF> Points{{0.1F, Y}, {0.37F, Y + 0.013F}, {0.9F, Y}};
  return {{saStrokeColor, 0xFF000000, {}, 0}, {saPenWidth, 5, {}, 0}, {saFreehand, 0, Points, 3}};
}

// The whole board as the desktop tells it: packed on the grid, Mine as given.
TBoardPicture Told(const std::vector<TSceneAction> &Actions, const std::vector<bool> &Mine) {
  const auto Message = DecodeView(EncodeBoardView(TAlphaColors::Green, Actions, Mine));
  return std::get<TBoardPicture>(*Message);
}

TEST(StrokesInFlight, EachEndsOnTheDesktopsWordAndOnlyOnIt) {
  const auto A = Group(0.2F);
  const auto B = Group(0.6F);
  const struct {
    const char *Name;
    std::function<void(TStrokesInFlight &, std::uint64_t First, std::uint64_t Second)> Word;
    std::size_t Left; ///< actions still shown, of the two strokes
  } Cases[] = {
      {"nothing said yet", [](auto &, auto, auto) {}, 6},
      {"applied: shown until told of", [](auto &In, auto First, auto) { In.Answered(First, true); }, 6},
      {"told of before the answer", [&](auto &In, auto First, auto) { In.Told(A.back()); In.Answered(First, true); }, 3},
      {"told of after the answer", [&](auto &In, auto First, auto) { In.Answered(First, true); In.Told(A.back()); }, 3},
      {"refused", [](auto &In, auto, auto Second) { In.Answered(Second, false); }, 3},
      {"a whole board after the answer holds it or cleared it",
       [](auto &In, auto First, auto) { In.Answered(First, true); In.Whole(Told({}, {})); }, 3},
      {"a whole board holds one not answered yet as this client's",
       [&](auto &In, auto, auto) { In.Whole(Told(B, {true, true, true})); }, 3},
      {"another device's stroke of the same points is not it",
       [&](auto &In, auto, auto) { In.Whole(Told(B, {false, false, false})); }, 6},
      {"told of another stroke", [&](auto &In, auto, auto) { In.Told(Group(0.4F).back()); }, 6},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStrokesInFlight InFlight;
    const std::uint64_t First = InFlight.Add(A);
    const std::uint64_t Second = InFlight.Add(B);
    Case.Word(InFlight, First, Second);
    const auto Shown = InFlight.Shown();
    EXPECT_EQ(Shown.size(), Case.Left);
    EXPECT_EQ(InFlight.Empty(), Case.Left == 0);
  }
}

} // namespace
