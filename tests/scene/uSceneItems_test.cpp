// SPDX-License-Identifier: GPL-3.0-or-later
// The scene as a list of items: a list never changes once made, a new one names the items
// that stayed as the last did, and replaying its items draws what the scene's render draws.
#include "RecordingCanvas.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using enum TSceneActionType;

std::vector<const void *> IdentitiesOf(const TItemList &Items) {
  std::vector<const void *> Names;
  for (std::uint32_t Index = 0; Index < Items.Count(); ++Index)
    Names.push_back(Items.Identity(Index));
  return Names;
}

// More actions than one piece of a list holds, so that pieces are shared and made anew.
constexpr int cFilled = 3000;

void FillScene(TScene &Scene) {
  for (int Index = 0; Index < cFilled; ++Index)
    Scene.AddAction(Index % 3 == 0 ? MakeAction(saStrokeColor, 0xFF000000U | static_cast<unsigned>(Index))
                                   : MakeAction(saFreehand, 0, {{0.001F * static_cast<float>(Index % 1000), 0.1F}, {0.5F, 0.9F}}));
}

TEST(SceneItems, ANewListNamesTheItemsThatStayedAsTheLastDid) {
  const struct {
    const char *Name;
    std::function<void(TScene &)> Change;
    // The new list: the old items but [DroppedFrom, DroppedFrom + Dropped), in order, then
    // New items of its own.
    int DroppedFrom;
    int Dropped;
    int New;
  } Cases[] = {
      {"nothing", [](TScene &) {}, 0, 0, 0},
      {"a stroke kept", [](TScene &Scene) { Scene.AddAction(MakeAction(saFreehand, 0, {{0, 0}, {1, 1}})); }, 0, 0, 1},
      {"undone, then another where it stood",
       [](TScene &Scene) {
         Scene.AddAction(MakeAction(saUndo));
         Scene.AddAction(MakeAction(saPenWidth, 4));
       },
       cFilled - 1, 1, 1},
      {"a run taken from the middle", [](TScene &Scene) { Scene.RemoveKept(1500, 2); }, 1500, 2, 0},
      {"a stroke begun with the pen",
       [](TScene &Scene) {
         Scene.BeginNewAction(saFreehand, 1, 1);
         Scene.UpdateAction(2, 2);
       },
       0, 0, 1},
      {"a clear and the same actions again",
       [](TScene &Scene) {
         Scene.Clear();
         FillScene(Scene);
       },
       0, cFilled, cFilled},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    FillScene(Scene);
    const std::shared_ptr<const TItemList> Before = Scene.Items();
    const std::vector<const void *> Old = IdentitiesOf(*Before);
    ASSERT_EQ(Old.size(), static_cast<std::size_t>(cFilled));
    Case.Change(Scene);
    const std::shared_ptr<const TItemList> After = Scene.Items();
    EXPECT_EQ(IdentitiesOf(*Before), Old) << "the old list changed";
    std::vector<const void *> Stayed(Old.begin(), Old.begin() + Case.DroppedFrom);
    Stayed.insert(Stayed.end(), Old.begin() + Case.DroppedFrom + Case.Dropped, Old.end());
    ASSERT_EQ(After->Count(), Stayed.size() + static_cast<std::size_t>(Case.New));
    for (std::uint32_t Index = 0; Index < After->Count(); ++Index) {
      if (Index < Stayed.size())
        ASSERT_EQ(After->Identity(Index), Stayed[Index]) << "item " << Index;
      else
        ASSERT_EQ(std::count(Old.begin(), Old.end(), After->Identity(Index)), 0) << "item " << Index;
    }
  }
}

// Each item replays as the scene's render replays it, the pen carried from one to the next,
// the stroke being built last.
TEST(SceneItems, ReplayingTheItemsInTurnDrawsWhatTheRenderDraws) {
  TScene Scene;
  RecordingCanvas Sized(160, 120);
  Scene.Render(Sized, {0, 0, 160, 120}); // the size the pen's points are taken at
  Scene.AddAction(MakeAction(saPenWidth, 7));
  Scene.AddAction(MakeAction(saStrokeColor, 0x80FF0000U));
  Scene.AddAction(MakeAction(saFreehand, 0, {{0.1F, 0.2F}, {0.5F, 0.6F}, {0.9F, 0.1F}}));
  Scene.AddAction(MakeAction(saFillColor, 0xFF00FF00U));
  Scene.BeginNewAction(saFreehand, 10, 10);
  Scene.UpdateAction(40, 90);
  RecordingCanvas Rendered(160, 120);
  Scene.Render(Rendered, {0, 0, 160, 120});

  RecordingCanvas Replayed(160, 120);
  const auto Items = Scene.Items();
  ASSERT_EQ(Items->Count(), 5U);
  for (std::uint32_t Index = 0; Index < Items->Count(); ++Index)
    Items->Replay(Replayed, Index);
  ASSERT_EQ(Replayed.Lines.size(), Rendered.Lines.size());
  for (std::size_t Index = 0; Index < Rendered.Lines.size(); ++Index) {
    EXPECT_EQ(Replayed.Lines[Index].From, Rendered.Lines[Index].From);
    EXPECT_EQ(Replayed.Lines[Index].To, Rendered.Lines[Index].To);
    EXPECT_EQ(Replayed.Lines[Index].Pen, Rendered.Lines[Index].Pen);
  }
}

} // namespace
