// SPDX-License-Identifier: GPL-3.0-or-later
// Removing a range of kept actions: what stays, in which order, what it costs to keep, and
// what a canvas that recorded the list before may still reuse.
#include "SceneTestSupport.h"

#include "rtl/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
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

// A canvas that recorded the list is told the run taken out only when it can map what it
// recorded onto the list now: nothing else changed between, whatever came at the end after.
TEST(SceneRemove, TellsACanvasTheRunTakenOutSinceItsRevisionWhenThatIsTheOnlyEdit) {
  using TStep = std::function<void(TScene &)>;
  const TStep AddOne = [](TScene &Scene) { Scene.AddAction(MakeAction(saPenWidth, 9)); };
  const TStep Undo = [](TScene &Scene) { Scene.AddAction(MakeAction(saUndo)); };
  const struct {
    const char *Name;
    std::vector<TStep> Before; // between the recording and the removal
    std::uint32_t First, Count;
    std::vector<TStep> After;
    std::optional<TRemovedItems> Told;
  } Cases[] = {
      {"a run from the middle", {}, 1, 2, {}, TRemovedItems{1, 2, 3}},
      {"then an action kept at the end", {}, 1, 2, {AddOne}, TRemovedItems{1, 2, 3}},
      {"then the last one undone", {}, 1, 2, {Undo}, TRemovedItems{1, 2, 2}},
      {"after the last one was undone", {Undo}, 1, 2, {}, TRemovedItems{1, 2, 2}},
      {"then undone down to the run", {}, 1, 2, {Undo, Undo}, std::nullopt},
      {"after an action was kept", {AddOne}, 1, 2, {}, std::nullopt},
      {"after another removal", {[](TScene &Scene) { Scene.RemoveKept(3, 1); }}, 1, 2, {}, std::nullopt},
      {"then another removal", {}, 1, 2, {[](TScene &Scene) { Scene.RemoveKept(0, 1); }}, std::nullopt},
      {"then a clear", {}, 1, 2, {[](TScene &Scene) { Scene.Clear(); }}, std::nullopt},
      {"the last actions, as an undo takes them", {}, 3, 2, {}, std::nullopt},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    FillFive(Scene);
    const std::uint64_t Since = Scene.Revision();
    for (const TStep &Step : Case.Before)
      Step(Scene);
    Scene.RemoveKept(Case.First, Case.Count);
    for (const TStep &Step : Case.After)
      Step(Scene);
    const auto Told = Scene.RemovedSince(Since);
    ASSERT_EQ(Told.has_value(), Case.Told.has_value());
    if (Told) {
      EXPECT_EQ(Told->First, Case.Told->First);
      EXPECT_EQ(Told->Count, Case.Told->Count);
      EXPECT_EQ(Told->Kept, Case.Told->Kept);
    }
    EXPECT_FALSE(Scene.RemovedSince(Scene.Revision())) << "recorded after the removal";
  }
}

TEST(SceneRemove, ARangeOutsideTheKeptActionsIsRefusedAndChangesNothing) {
  for (const auto &[First, Count] : {std::pair{6U, 0U}, {4U, 2U}, {1U, 0xFFFFFFFFU}}) {
    TScene Scene;
    FillFive(Scene);
    EXPECT_THROW(Scene.RemoveKept(First, Count), ERangeError);
    EXPECT_EQ(DataOf(Scene), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  }
}

} // namespace
