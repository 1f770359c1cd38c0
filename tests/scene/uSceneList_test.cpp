// SPDX-License-Identifier: GPL-3.0-or-later
// The action list and the pen interface: sequences of operations and the state they leave.
#include "RecordingCanvas.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using enum TSceneActionType;
using Operation = std::function<void(TScene &)>;

// The action is moved into the closure, so a step owns its record and can run long after the
// expression that built it is gone.
Operation Add(TSceneAction Action) {
  return [Action = std::move(Action)](TScene &Scene) { Scene.AddAction(Action); };
}
// Also serves for repeated undos: AddMany(6, MakeAction(saUndo)) on four strokes goes two beyond
// the empty list.
Operation AddMany(int Count, TSceneAction Action) {
  return [=](TScene &Scene) {
    for (int i = 0; i < Count; ++i)
      Scene.AddAction(Action);
  };
}
// X and Y are canvas pixels, unlike the points of Stroke, which are already fractions of the
// canvas.
Operation Begin(TSceneActionType Kind, float X, float Y) {
  return [=](TScene &Scene) { Scene.BeginNewAction(Kind, X, Y); };
}
Operation Update(float X, float Y) {
  return [=](TScene &Scene) { Scene.UpdateAction(X, Y); };
}
Operation End() {
  return [](TScene &Scene) { Scene.EndAction(); };
}
Operation Cancel() {
  return [](TScene &Scene) { Scene.CancelAction(); };
}
Operation ClearScene() {
  return [](TScene &Scene) { Scene.Clear(); };
}
// A render at W x H sets the canvas size the pen normalizes against.
Operation RenderAt(int W, int H) {
  // The canvas lives only for this step. What lasts is the size the scene took from it, which
  // later Begin and Update steps are divided by.
  return [=](TScene &Scene) {
    RecordingCanvas Canvas(W, H);
    Scene.Render(Canvas, {0, 0, static_cast<float>(W), static_cast<float>(H)});
  };
}

// A filler stroke for cases where the number of entries matters and not what they draw.
const TSceneAction Line = Stroke({{0.1F, 0.1F}, {0.9F, 0.9F}});

// One row is a list of steps run on a new scene and the state expected after the last of them. The
// two fields with defaults are named only by rows that need them.
struct ListCase {
  std::string Name;
  std::vector<Operation> Steps;
  std::uint32_t Count;
  // Room in the list, not entries in use: 512 at the start, 1024 once a 513th action is kept, and
  // 512 again after a clear.
  std::size_t Capacity;
  TAlphaColor Background;
  std::vector<TSceneActionType> Kept;   // empty with Count > 0: not compared
  std::vector<TSceneActionType> Events; // kinds OnAction received, in order
  // In fractions of the canvas. Left empty, the points are not checked at all, so a row can't use
  // it to say that the last entry has none.
  std::vector<TPointF> LastKeptPoints = {};
  bool Constructing = false;
};

std::vector<TSceneActionType> Repeat(int Count, TSceneActionType Kind) {
  return std::vector<TSceneActionType>(static_cast<std::size_t>(Count), Kind);
}

// The rows separate what is reported from what is kept. Undo, clear and background colour raise
// OnAction but leave no entry; strokes, stroke colours and ordinal 7 do both, and so can be
// undone. An action built with the pen is reported at EndAction, so a cancelled one leaves no
// event. Pen points are divided by the last rendered size: at 200 x 100 the pixel (10, 20) becomes
// (10 / 200, 20 / 100) = (0.05, 0.2).
std::vector<ListCase> ListCases() {
  const auto Seven = static_cast<TSceneActionType>(7);
  return {
      {"a new scene is empty and green", {}, 0, 512, 0xFF008000, {}, {}},
      {"undo on empty still raises OnAction", {Add(MakeAction(saUndo))}, 0, 512, 0xFF008000, {}, {saUndo}},
      {"513 actions grow the list to 1024", {AddMany(513, Line)}, 513, 1024, 0xFF008000, {},
       Repeat(513, saFreehand)},
      {"clear trims the list back to 512", {AddMany(513, Line), Add(MakeAction(saClear))}, 0, 512,
       0xFF008000, {}, [] { auto E = Repeat(513, saFreehand); E.push_back(saClear); return E; }()},
      {"background changes under what is drawn",
       {Add(Line), Add(MakeAction(saBackColor, 0xFF112233))}, 1, 512, 0xFF112233, {saFreehand},
       {saFreehand, saBackColor}},
      {"undo does not bring the old background back",
       {Add(MakeAction(saBackColor, 0xFF112233)), Add(Line), Add(MakeAction(saUndo))}, 0, 512,
       0xFF112233, {}, {saBackColor, saFreehand, saUndo}},
      {"undo removes a stroke colour change",
       {Add(Line), Add(MakeAction(saStrokeColor, 0xFFFF0000)), Add(MakeAction(saUndo))}, 1, 512,
       0xFF008000, {saFreehand}, {saFreehand, saStrokeColor, saUndo}},
      {"ordinal 7 is kept", {Add(MakeAction(Seven))}, 1, 512, 0xFF008000, {Seven}, {Seven}},
      {"ordinal 7 is undoable", {Add(MakeAction(Seven)), Add(MakeAction(saUndo))}, 0, 512,
       0xFF008000, {}, {Seven, saUndo}},
      {"clear after a black background is empty and green",
       {Add(Line), Add(MakeAction(saBackColor, 0xFF000000)), Add(MakeAction(saClear))}, 0, 512,
       0xFF008000, {}, {saFreehand, saBackColor, saClear}},
      {"EndAction while idle does nothing", {End()}, 0, 512, 0xFF008000, {}, {}},
      {"a second BeginNewAction while building is ignored",
       {RenderAt(100, 100), Begin(saFreehand, 10, 10), Begin(saStrokeColor, 50, 50), End()}, 1, 512,
       0xFF008000, {saFreehand}, {saFreehand}, {{0.1F, 0.1F}}},
      {"points normalize against the last render's size",
       {RenderAt(200, 100), Begin(saFreehand, 10, 20), Update(100, 50), End()}, 1, 512, 0xFF008000,
       {saFreehand}, {saFreehand}, {{0.05F, 0.2F}, {0.5F, 0.5F}}},
      {"before the first render every point is (0, 0)",
       {Begin(saFreehand, 10, 20), Update(300, 400), End()}, 1, 512, 0xFF008000, {saFreehand},
       {saFreehand}, {{0, 0}, {0, 0}}},
      {"cancel drops the action being built",
       {Begin(saFreehand, 1, 1), Update(2, 2), Cancel(), End()}, 0, 512, 0xFF008000, {}, {}},
      {"clear drops the action being built", {Begin(saFreehand, 1, 1), ClearScene(), End()}, 0, 512,
       0xFF008000, {}, {}},
      {"actions added while building leave the stroke alone",
       {RenderAt(10, 10), Begin(saFreehand, 1, 1), Add(MakeAction(saStrokeColor, 0xFF0000FF)),
        Update(2, 2)},
       1, 512, 0xFF008000, {saStrokeColor}, {saStrokeColor}, {}, true},
      {"a stroke colour built with the pen is kept with its point",
       {RenderAt(10, 10), Begin(saStrokeColor, 5, 5), End()}, 1, 512, 0xFF008000, {saStrokeColor},
       {saStrokeColor}, {{0.5F, 0.5F}}},
  };
}

TEST(SceneList, SequencesLeaveTheExpectedState) {
  for (const auto &Case : ListCases()) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    std::vector<TSceneActionType> Events;
    // Set before the first step so that no event is missed. Only the kind is stored, as the
    // reference handed over may be to an entry that a later step removes.
    Scene.SetOnAction([&](const TSceneAction &Action) { Events.push_back(Action.Action); });
    for (const auto &Step : Case.Steps)
      Step(Scene);

    EXPECT_EQ(Scene.ActionCount(), Case.Count);
    EXPECT_EQ(Scene.ActionCapacity(), Case.Capacity);
    EXPECT_EQ(Scene.ClearColor(), Case.Background);
    EXPECT_EQ(Events, Case.Events);
    EXPECT_EQ(Scene.Constructing(), Case.Constructing);
    // A count of 0 is still compared, so that Actions() must be empty too. Only rows with entries
    // and no Kept list, such as the 513 strokes, are passed over.
    if (!Case.Kept.empty() || Case.Count == 0) {
      std::vector<TSceneActionType> Kept;
      for (const auto &Action : Scene.Actions())
        Kept.push_back(Action.Action);
      EXPECT_EQ(Kept, Case.Kept);
    }
    if (!Case.LastKeptPoints.empty()) {
      // Must stop the test here, since back() on an empty list is undefined.
      ASSERT_GT(Scene.ActionCount(), 0U);
      const TSceneAction &Last = Scene.Actions().back();
      // The loop below indexes Points by the expected size, so a shorter entry has to end the test
      // first.
      ASSERT_EQ(Last.PointCount, Case.LastKeptPoints.size());
      // The buffer of a stroke in progress may be longer than its points; the kept copy has to be
      // cut to them.
      EXPECT_EQ(Last.Points.size(), Last.PointCount);
      for (std::size_t i = 0; i < Case.LastKeptPoints.size(); ++i) {
        // Compared with a tolerance, because scaling a pixel by the canvas size can round
        // differently from the literal.
        EXPECT_FLOAT_EQ(Last.Points[i].X, Case.LastKeptPoints[i].X);
        EXPECT_FLOAT_EQ(Last.Points[i].Y, Case.LastKeptPoints[i].Y);
      }
    }
  }
}

TEST(SceneList, KeepsItsOwnCopyAndReportsIt) {
  TScene Scene;
  const TSceneAction *Reported = nullptr;
  Scene.SetOnAction([&](const TSceneAction &Action) { Reported = &Action; });
  TSceneAction Caller = Stroke({{0.1F, 0.2F}, {0.3F, 0.4F}});
  Scene.AddAction(Caller);
  ASSERT_EQ(Scene.ActionCount(), 1U);
  // The handler is given the entry in the list, not the caller's record. The addresses can be
  // compared because nothing has been added or removed since the call.
  EXPECT_EQ(Reported, &Scene.Actions()[0]);
  EXPECT_NE(Reported, &Caller);

  // Both the points and the count of the caller's record are changed, so an entry that shared
  // either with it would change too.
  Caller.Points[0] = {9, 9};
  Caller.PointCount = 1;
  EXPECT_EQ(Scene.Actions()[0].Points, (std::vector<TPointF>{{0.1F, 0.2F}, {0.3F, 0.4F}}));

  // Actions that keep nothing report the caller's own record.
  const TSceneAction Undo = MakeAction(saUndo);
  // This undo removes the one stroke, so there is no entry to report and the handler gets the
  // argument itself.
  Scene.AddAction(Undo);
  EXPECT_EQ(Reported, &Undo);
}

// The total follows the list: 3 + 0 + 2 = 5 points, then 3 once undo takes the last stroke. A
// background colour is not kept and leaves it alone, and an undo on the empty list must leave it
// at 0, not take it lower.
TEST(SceneList, CountsTheKeptPointsThroughUndoAndClear) {
  TScene Scene;
  Scene.AddAction(Stroke({{1, 1}, {2, 2}, {3, 3}}));
  Scene.AddAction(MakeAction(saPenWidth, 4));
  Scene.AddAction(Stroke({{4, 4}, {5, 5}}));
  EXPECT_EQ(Scene.KeptPointCount(), 5U);
  Scene.AddAction(MakeAction(saUndo));
  EXPECT_EQ(Scene.KeptPointCount(), 3U);
  Scene.AddAction(MakeAction(saBackColor, 0xFF000000));
  EXPECT_EQ(Scene.KeptPointCount(), 3U);
  Scene.AddAction(MakeAction(saClear));
  EXPECT_EQ(Scene.KeptPointCount(), 0U);
  Scene.AddAction(MakeAction(saUndo));
  EXPECT_EQ(Scene.KeptPointCount(), 0U);
}

// A canvas that recorded the scene at some revision may reuse the leading entries that are
// still the same: undo, clear and new actions after it end that run; a background, a
// stroke in progress and a render do not.
TEST(SceneList, TellsHowManyLeadingEntriesAreUnchangedSinceARevision) {
  const struct {
    const char *Name;
    std::vector<Operation> Steps; // after four strokes
    // The shortest the list has been since the revision, not its length now: two undos and two
    // strokes take it from 4 to 2 and back to 4, and the answer is 2.
    std::uint32_t Unchanged;
  } Cases[] = {
      {"nothing", {}, 4},
      {"a new stroke", {Add(Line)}, 4},
      {"an undo", {Add(MakeAction(saUndo))}, 3},
      {"undo, then a new stroke in its place", {Add(MakeAction(saUndo)), Add(Line)}, 3},
      {"two undos, then two strokes", {AddMany(2, MakeAction(saUndo)), AddMany(2, Line)}, 2},
      {"a clear, then strokes", {Add(MakeAction(saClear)), AddMany(5, Line)}, 0},
      {"Clear(), then strokes", {ClearScene(), AddMany(5, Line)}, 0},
      {"a background and a stroke in progress",
       {Add(MakeAction(saBackColor, 0xFF000000)), RenderAt(10, 10), Begin(saFreehand, 1, 1), Update(2, 2)},
       4},
      {"an undo of everything and beyond", {AddMany(6, MakeAction(saUndo))}, 0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    for (int idx = 0; idx < 4; ++idx)
      Scene.AddAction(Line);
    // Taken after the four strokes, so that they are the entries the answer counts.
    const std::uint64_t Since = Scene.Revision();
    for (const Operation &Step : Case.Steps)
      Step(Scene);
    EXPECT_EQ(Scene.UnchangedSince(Since), Case.Unchanged);
    // Asked about the present revision, the scene must count every entry, whatever the steps did.
    EXPECT_EQ(Scene.UnchangedSince(Scene.Revision()), Scene.ActionCount()) << "nothing changed since now";
  }
  // Past the first capacity step, where the list grows and moves.
  TScene Scene;
  for (std::uint32_t idx = 0; idx < 3 * cActionGranularity; ++idx)
    Scene.AddAction(Line);
  const std::uint64_t Since = Scene.Revision();
  // The 700 undos set the low point. The stroke after them makes the list one longer but must not
  // raise the answer.
  for (int idx = 0; idx < 700; ++idx)
    Scene.AddAction(MakeAction(saUndo));
  Scene.AddAction(Line);
  EXPECT_EQ(Scene.UnchangedSince(Since), 3 * cActionGranularity - 700);
}

// The vector itself is compared, not just PointCount, so the second and third points of the undone
// stroke can't remain behind a correct count.
TEST(SceneList, KeptCopyHasExactlyItsPointsAfterAStaleLongerEntry) {
  TScene Scene;
  Scene.AddAction(Stroke({{1, 1}, {2, 2}, {3, 3}}));
  Scene.AddAction(MakeAction(saUndo));
  Scene.AddAction(Stroke({{4, 4}})); // where a three-point one stood
  ASSERT_EQ(Scene.ActionCount(), 1U);
  EXPECT_EQ(Scene.Actions()[0].Points, (std::vector<TPointF>{{4, 4}}));
}

// A thread other than the scene's (the journal's writer, the board's packer) holds kept
// entries while the board goes on: whatever the scene does next, what it holds stays as kept.
TEST(SceneList, AHeldEntryStaysAsKeptWhateverTheSceneDoesNext) {
  const std::vector<std::pair<std::string, Operation>> Cases = {
      {"undo", Add(MakeAction(saUndo))},
      {"undo, then another stroke where it stood", [](TScene &Scene) {
         // The new stroke takes index 0, where the held one stood, so writing it into the old
         // entry's storage would change what is held.
         Scene.AddAction(MakeAction(saUndo));
         Scene.AddAction(Stroke({{4, 4}}));
       }},
      {"removal", [](TScene &Scene) { Scene.RemoveKept(0, 1); }},
      {"clear", ClearScene()},
      {"the list grown past its room", AddMany(3 * cActionGranularity, Line)},
  };
  const std::vector<TPointF> Points{{1, 1}, {2, 2}, {3, 3}};
  for (const auto &[Name, Step] : Cases) {
    SCOPED_TRACE(Name);
    TScene Scene;
    Scene.AddAction(Stroke({{1, 1}, {2, 2}, {3, 3}}));
    // A copy of the handle, not a reference into the list, because the step may move or empty the
    // list it came from.
    const TKeptAction Held = Scene.Kept()[0];
    Step(Scene);
    EXPECT_EQ(Held->Action, saFreehand);
    EXPECT_EQ(Held->PointCount, 3U);
    EXPECT_EQ(Held->Points, Points);
  }
}

// BeginNewAction puts in the first point and each update one more, so 600 updates make 601. The
// 513th outgrows the 512 places and the buffer goes to 1024. No render has set a size, so the
// points are all (0, 0) and only the counts matter.
TEST(SceneList, LongStrokeGrowsTheBufferInStepsAndKeepsExactlyItsPoints) {
  TScene Scene;
  Scene.BeginNewAction(saFreehand, 0, 0);
  for (int i = 0; i < 600; ++i)
    Scene.UpdateAction(1, 1);
  // While a stroke is being built, Points.size() is the room and PointCount the number in use.
  // Code that walks Points to its end here would take in 423 places that hold no pen point.
  EXPECT_EQ(Scene.ActionInProgress().Points.size(), 1024U);
  EXPECT_EQ(Scene.ActionInProgress().PointCount, 601U);
  Scene.EndAction();
  ASSERT_EQ(Scene.ActionCount(), 1U);
  EXPECT_EQ(Scene.Actions()[0].Points.size(), 601U);

  // The next stroke starts from a buffer of exactly 512 again.
  Scene.BeginNewAction(saFreehand, 0, 0);
  EXPECT_EQ(Scene.ActionInProgress().Points.size(), 512U);
}

TEST(SceneList, AddingOneOfItsOwnEntriesWhileGrowingIsSafe) {
  TScene Scene;
  Scene.AddAction(Stroke({{0.5F, 0.5F}, {0.6F, 0.6F}}));
  // One stroke and 511 pen widths fill the 512 places exactly, so the next add is the one that
  // grows the list. With fewer entries the test would pass without trying anything.
  for (int i = 1; i < 512; ++i)
    Scene.AddAction(MakeAction(saPenWidth, static_cast<std::uint64_t>(i)));
  Scene.AddAction(Scene.Actions()[0]); // the list grows under its own argument
  ASSERT_EQ(Scene.ActionCount(), 513U);
  // The source entry has two points, so a copy taken from storage already given up would be likely
  // to differ here.
  EXPECT_EQ(Scene.Actions()[512].Points, Scene.Actions()[0].Points);
}

} // namespace
