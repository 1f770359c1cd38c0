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
void FillScene(TScene &Scene) {
  for (int Index = 0; Index < 3000; ++Index)
    Scene.AddAction(Index % 3 == 0 ? MakeAction(saStrokeColor, 0xFF000000U | static_cast<unsigned>(Index))
                                   : MakeAction(saFreehand, 0, {{0.001F * static_cast<float>(Index % 1000), 0.1F}, {0.5F, 0.9F}}));
}

TEST(SceneItems, ANewListNamesTheItemsThatStayedAsTheLastDid) {
  const struct {
    const char *Name;
    std::function<void(TScene &)> Change;
    // Of the new list, item by item: the index in the old one of the same item, or -1 for one
    // that is new.
    std::function<std::vector<int>(int Old)> Same;
  } Cases[] = {
      {"nothing", [](TScene &) {},
       [](int Old) {
         std::vector<int> Same(static_cast<std::size_t>(Old));
         for (int Index = 0; Index < Old; ++Index)
           Same[static_cast<std::size_t>(Index)] = Index;
         return Same;
       }},
      {"a stroke kept", [](TScene &Scene) { Scene.AddAction(MakeAction(saFreehand, 0, {{0, 0}, {1, 1}})); },
       [](int Old) {
         std::vector<int> Same;
         for (int Index = 0; Index < Old; ++Index)
           Same.push_back(Index);
         Same.push_back(-1);
         return Same;
       }},
      {"undone, then another where it stood",
       [](TScene &Scene) {
         Scene.AddAction(MakeAction(saUndo));
         Scene.AddAction(MakeAction(saPenWidth, 4));
       },
       [](int Old) {
         std::vector<int> Same;
         for (int Index = 0; Index + 1 < Old; ++Index)
           Same.push_back(Index);
         Same.push_back(-1);
         return Same;
       }},
      {"a run taken from the middle", [](TScene &Scene) { Scene.RemoveKept(1500, 2); },
       [](int Old) {
         std::vector<int> Same;
         for (int Index = 0; Index < Old; ++Index)
           if (Index < 1500 || Index >= 1502)
             Same.push_back(Index);
         return Same;
       }},
      {"a stroke begun with the pen",
       [](TScene &Scene) {
         Scene.BeginNewAction(saFreehand, 1, 1);
         Scene.UpdateAction(2, 2);
       },
       [](int Old) {
         std::vector<int> Same;
         for (int Index = 0; Index < Old; ++Index)
           Same.push_back(Index);
         Same.push_back(-1);
         return Same;
       }},
      {"a clear and the same actions again", [](TScene &Scene) {
         Scene.Clear();
         FillScene(Scene);
       },
       [](int Old) { return std::vector<int>(static_cast<std::size_t>(Old), -1); }},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    FillScene(Scene);
    const std::shared_ptr<const TItemList> Before = Scene.Items();
    const std::vector<const void *> Old = IdentitiesOf(*Before);
    Case.Change(Scene);
    const std::shared_ptr<const TItemList> After = Scene.Items();
    EXPECT_EQ(IdentitiesOf(*Before), Old) << "the old list changed";
    const std::vector<int> Same = Case.Same(static_cast<int>(Old.size()));
    ASSERT_EQ(After->Count(), Same.size());
    for (std::uint32_t Index = 0; Index < After->Count(); ++Index) {
      const int Was = Same[Index];
      if (Was >= 0)
        ASSERT_EQ(After->Identity(Index), Old[static_cast<std::size_t>(Was)]) << "item " << Index;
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
