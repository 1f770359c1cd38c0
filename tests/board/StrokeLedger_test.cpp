// SPDX-License-Identifier: GPL-3.0-or-later
// One device's undo among several: it removes that device's last stroke with the colour and
// width it sent for it, keeps everyone else's work, and leaves bare undo and clear as they
// always were.
#include "board/StrokeLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enum TSceneActionType;

struct TStep {
  std::string Device;
  TSceneActionType Kind;
  std::uint32_t Data = 0; // tells the kept entries apart
};

// A stroke gets two points and a matching count. The comma joins both assignments into the one
// statement under the if, so other kinds keep no points.
TSceneAction ActionOf(const TStep &Step) {
  TSceneAction Action{Step.Kind, Step.Data, {}, 0};
  if (Step.Kind == saFreehand)
    Action.Points = {{0, 0}, {1, 1}}, Action.PointCount = 2;
  return Action;
}

// Reduces the scene to its Data values in board order, so one comparison shows both which entries
// stayed and that their order held.
std::vector<std::uint64_t> DataOf(const TScene &Scene) {
  std::vector<std::uint64_t> Data;
  for (const auto &Action : Scene.Actions())
    Data.push_back(Action.Data);
  return Data;
}

TEST(StrokeLedger, UndoRemovesTheDevicesLastStrokeWithItsPenAndNothingElse) {
  // Entries are picked by sender, not by position. With A's 1, 3 and 5 mixed among B's 2 and 4,
  // A's undo takes 5 and the pen actions 3 and 1, leaving 2 and 4. The walk back stops at the
  // device's previous stroke, so 4, 5 and 6 go while 1, 2 and 3 stay.
  const struct {
    const char *Name;
    std::vector<TStep> Steps;
    std::string Undoer;
    bool Undone;
    std::vector<std::uint64_t> Left;
  } Cases[] = {
      {"one device: colour, width, stroke twice",
       {{"A", saStrokeColor, 1}, {"A", saPenWidth, 2}, {"A", saFreehand, 3}, {"A", saStrokeColor, 4}, {"A", saPenWidth, 5}, {"A", saFreehand, 6}},
       "A", true, {1, 2, 3}},
      {"another device's colour in between",
       {{"A", saStrokeColor, 1}, {"B", saStrokeColor, 2}, {"A", saPenWidth, 3}, {"B", saFreehand, 4}, {"A", saFreehand, 5}},
       "A", true, {2, 4}},
      {"another device's stroke after it stays",
       {{"A", saStrokeColor, 1}, {"A", saFreehand, 2}, {"B", saStrokeColor, 3}, {"B", saFreehand, 4}},
       "A", true, {3, 4}},
      {"pen actions after the last stroke are not its own",
       {{"A", saStrokeColor, 1}, {"A", saFreehand, 2}, {"A", saStrokeColor, 7}},
       "A", true, {7}},
      {"a colour alone is nothing to undo", {{"A", saStrokeColor, 1}}, "A", false, {1}},
      {"nothing of its own", {{"B", saStrokeColor, 1}, {"B", saFreehand, 2}}, "A", false, {1, 2}},
      {"a clear forgets what came before",
       {{"A", saStrokeColor, 1}, {"A", saFreehand, 2}, {"A", saClear}, {"B", saFreehand, 3}},
       "A", false, {3}},
      {"a bare undo still drops the last kept action, whoever sent it",
       {{"A", saStrokeColor, 1}, {"A", saFreehand, 2}, {"B", saFreehand, 3}, {"A", saUndo}},
       "B", false, {1, 2}},
      {"a background is not kept and not undone",
       {{"A", saFreehand, 1}, {"A", saBackColor, 0xFF000000}, {"A", saFreehand, 2}},
       "A", true, {1}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    TStrokeLedger Ledger;
    for (const auto &Step : Case.Steps)
      Ledger.Apply(Scene, ActionOf(Step), Step.Device);
    EXPECT_EQ(Ledger.UndoStroke(Scene, Case.Undoer), Case.Undone);
    EXPECT_EQ(DataOf(Scene), Case.Left);
    // There is one sender for each kept action, also after a clear, a bare undo or a refused undo.
    // If the two lists drifted apart, a later undo would take the wrong entries.
    EXPECT_EQ(Ledger.Senders(Scene).size(), Scene.ActionCount());
  }
}

TEST(StrokeLedger, RepeatedUndoWalksBackThroughTheDevicesStrokes) {
  TScene Scene;
  TStrokeLedger Ledger;
  for (const TStep &Step : std::vector<TStep>{{"A", saStrokeColor, 1}, {"A", saFreehand, 2}, {"B", saFreehand, 3},
                                              {"A", saStrokeColor, 4}, {"A", saFreehand, 5}})
    Ledger.Apply(Scene, ActionOf(Step), Step.Device);
  // The first undo takes 5 and its colour 4. The second has to step over B's 3 to reach 2 and 1,
  // and the third finds nothing of A's.
  EXPECT_TRUE(Ledger.UndoStroke(Scene, "A"));
  EXPECT_EQ(DataOf(Scene), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_TRUE(Ledger.UndoStroke(Scene, "A"));
  EXPECT_EQ(DataOf(Scene), (std::vector<std::uint64_t>{3}));
  EXPECT_FALSE(Ledger.UndoStroke(Scene, "A"));
  EXPECT_EQ(Ledger.Senders(Scene), (std::vector<std::string>{"B"}));
}

TEST(StrokeLedger, ADrawingChangedBehindItsBackOwnsNothing) {
  TScene Scene;
  TStrokeLedger Ledger;
  Ledger.Apply(Scene, ActionOf({"A", saFreehand, 1}), "A");
  Scene.Clear(); // as an unpair does
  // The scene holds one action again, as it did before the clear, so comparing counts could not
  // reveal the change. Forget is what stops A from undoing a stroke it never sent.
  Scene.AddAction(ActionOf({"", saFreehand, 2}));
  Ledger.Forget();
  EXPECT_FALSE(Ledger.UndoStroke(Scene, "A"));
  EXPECT_EQ(DataOf(Scene), (std::vector<std::uint64_t>{2}));
}

} // namespace
