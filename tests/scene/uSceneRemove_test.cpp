// SPDX-License-Identifier: GPL-3.0-or-later
// Removing a range of kept actions: what stays, in which order, and what it costs to keep.
#include "SceneTestSupport.h"

#include "rtl/Errors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using enum TSceneActionType;

// Five pen widths 1..5, the third with three points, so each entry is told by its data.
void FillFive(TScene &Scene) {
  for (std::uint64_t Width = 1; Width <= 5; ++Width) {
    TSceneAction Action = MakeAction(saPenWidth, Width);
    if (Width == 3)
      Action = MakeAction(saFreehand, 3, {{0, 0}, {1, 1}, {2, 2}});
    Scene.AddAction(Action);
  }
}

std::vector<std::uint64_t> DataOf(const TScene &Scene) {
  std::vector<std::uint64_t> Data;
  for (const auto &Action : Scene.Actions())
    Data.push_back(Action.Data);
  return Data;
}

TEST(SceneRemove, DropsTheRangeAndKeepsTheRestInOrder) {
  const struct {
    std::uint32_t First, Count;
    std::vector<std::uint64_t> Left;
    std::uint64_t Points;
  } Cases[] = {
      {0, 0, {1, 2, 3, 4, 5}, 3}, {0, 1, {2, 3, 4, 5}, 3}, {2, 1, {1, 2, 4, 5}, 0},
      {1, 3, {1, 5}, 0},          {4, 1, {1, 2, 3, 4}, 3}, {0, 5, {}, 0},
      {5, 0, {1, 2, 3, 4, 5}, 3},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.First << "+" << Case.Count);
    TScene Scene;
    FillFive(Scene);
    const std::uint64_t Since = Scene.Revision();
    Scene.RemoveKept(Case.First, Case.Count);
    EXPECT_EQ(DataOf(Scene), Case.Left);
    EXPECT_EQ(Scene.KeptPointCount(), Case.Points);
    // Entries before the range are unchanged; from it on a replay must start again.
    EXPECT_EQ(Scene.UnchangedSince(Since), Case.Count == 0 ? 5U : Case.First);
  }
}

TEST(SceneRemove, AnEntryKeptAfterwardsHasExactlyItsOwnPoints) {
  TScene Scene;
  FillFive(Scene);
  Scene.RemoveKept(2, 1); // the three-point stroke becomes a stale entry past the end
  Scene.AddAction(Stroke({{7, 7}}));
  ASSERT_EQ(Scene.ActionCount(), 5U);
  EXPECT_EQ(Scene.Actions()[4].Points, (std::vector<TPointF>{{7, 7}}));
  EXPECT_EQ(Scene.KeptPointCount(), 1U);
}

} // namespace
