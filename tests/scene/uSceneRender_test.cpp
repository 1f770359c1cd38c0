// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of a scene onto a recording canvas: what is cleared and which segments are drawn
// with which pen.
#include "RecordingCanvas.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using enum TSceneActionType;

// Ends are in canvas pixels, after scaling; Thickness is the pen's own value and doesn't scale
// with the canvas.
struct ExpectedLine {
  TPointF From;
  TPointF To;
  TAlphaColor Color;
  float Thickness;
};

struct RenderCase {
  std::string Name;
  std::vector<TSceneAction> Actions;
  int Width;
  int Height;
  std::vector<ExpectedLine> Lines;
  // The colour a new scene clears to, so only a row that changes the background has to name one.
  TAlphaColor Background = 0xFF008000;
};

// On a 400 x 300 canvas this runs from (0.25 * 400, 0.5 * 300) = (100, 150) to (0.75 * 400, 1.0 *
// 300) = (300, 300), the line most rows expect.
const TSceneAction Diagonal = Stroke({{0.25F, 0.5F}, {0.75F, 1.0F}});

// Where no action sets the pen, white and a thickness of 1 are expected. In the widest case the
// data is 2^64 - 1, which a float can't hold with its 24 significant bits, so it rounds up to
// 2^64, or 18446744073709551616.
std::vector<RenderCase> RenderCases() {
  return {
      {"an empty scene clears to green and draws nothing", {}, 400, 300, {}},
      {"a stroke scales to the canvas", {Diagonal}, 400, 300,
       {{{100, 150}, {300, 300}, 0xFFFFFFFF, 1}}},
      {"X scales with the width and Y with the height", {Diagonal}, 800, 100,
       {{{200, 50}, {600, 100}, 0xFFFFFFFF, 1}}},
      {"strokes of one point or none draw nothing",
       {Stroke({}), Stroke({{0.5F, 0.5F}})}, 400, 300, {}},
      {"a stroke of N points is N - 1 segments", {Stroke({{0, 0}, {0.5F, 0}, {0.5F, 0.5F}})}, 100,
       100, {{{0, 0}, {50, 0}, 0xFFFFFFFF, 1}, {{50, 0}, {50, 50}, 0xFFFFFFFF, 1}}},
      {"colour and width apply to the strokes after them",
       {MakeAction(saStrokeColor, 0xFFFF0000), Diagonal, MakeAction(saPenWidth, 5), Diagonal}, 400,
       300, {{{100, 150}, {300, 300}, 0xFFFF0000, 1}, {{100, 150}, {300, 300}, 0xFFFF0000, 5}}},
      {"a sign-extended colour uses its low 32 bits",
       {MakeAction(saStrokeColor, 0xFFFFFFFF800000FFULL), Diagonal}, 400, 300,
       {{{100, 150}, {300, 300}, 0x800000FF, 1}}},
      {"fill colours and unknown kinds draw nothing",
       {MakeAction(saFillColor, 0xFF00FF00), MakeAction(static_cast<TSceneActionType>(7), 3), Diagonal},
       400, 300, {{{100, 150}, {300, 300}, 0xFFFFFFFF, 1}}},
      // Translucent, as an opaque pen this wide covers the canvas and is drawn as one fill.
      {"a pen width with every bit set becomes 2^64",
       {MakeAction(saStrokeColor, 0x80FFFFFF), MakeAction(saPenWidth, ~0ULL), Diagonal}, 400, 300,
       {{{100, 150}, {300, 300}, 0x80FFFFFF, 18446744073709551616.0F}}},
      {"the background colour is what the clear uses",
       {MakeAction(saBackColor, 0xFF123456)}, 10, 10, {}, 0xFF123456},
  };
}

// Every case gets a new scene and a new canvas, so no pen or size is carried from one to the next.
TEST(SceneRender, ReplaysTheListOntoTheCanvas) {
  for (const auto &Case : RenderCases()) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    for (const auto &Action : Case.Actions)
      Scene.AddAction(Action);
    RecordingCanvas Canvas(Case.Width, Case.Height);
    const TRectF Clip{0, 0, static_cast<float>(Case.Width), static_cast<float>(Case.Height)};
    Scene.Render(Canvas, Clip);

    // Checked before Clears[0] is read; it also rules out a second clear in the same render.
    ASSERT_EQ(Canvas.Clears.size(), 1U);
    EXPECT_EQ(Canvas.Clears[0].Rect, Clip);
    EXPECT_EQ(Canvas.Clears[0].Color, Case.Background);
    // Ends the test on a difference, as the loop below indexes both lists by the expected size.
    ASSERT_EQ(Canvas.Lines.size(), Case.Lines.size());
    for (std::size_t i = 0; i < Case.Lines.size(); ++i) {
      const auto &Got = Canvas.Lines[i];
      const auto &Want = Case.Lines[i];
      EXPECT_FLOAT_EQ(Got.From.X, Want.From.X);
      EXPECT_FLOAT_EQ(Got.From.Y, Want.From.Y);
      EXPECT_FLOAT_EQ(Got.To.X, Want.To.X);
      EXPECT_FLOAT_EQ(Got.To.Y, Want.To.Y);
      // A translucent pen carries its alpha in the colour, as in 0x80FFFFFF, so the opacity given
      // to the canvas stays 1.
      EXPECT_EQ(Got.Opacity, 1.0F);
      EXPECT_EQ(Got.Pen.Kind, TBrushKind::bkSolid);
      EXPECT_EQ(Got.Pen.Color, Want.Color);
      EXPECT_EQ(Got.Pen.Thickness, Want.Thickness);
    }
  }
}

TEST(SceneRender, SetsDefaultBrushesAndKeepsTheCanvasThickness) {
  TScene Scene;
  RecordingCanvas Canvas(10, 10);
  // Kind and colour start different from what Render should set, so brushes it left alone would
  // show. The thickness of 3 is the one value that has to survive, as no action in the scene sets
  // a width.
  Canvas.Stroke() = {TBrushKind::bkNone, 0xFF000000, 3};
  Canvas.Fill() = {TBrushKind::bkNone, 0xFF000000};
  Scene.AddAction(Stroke({{0, 0}, {1, 1}}));
  Scene.Render(Canvas, {0, 0, 10, 10});
  EXPECT_EQ(Canvas.Fill(), (TBrush{TBrushKind::bkSolid, 0xFF0000FF}));
  ASSERT_EQ(Canvas.Lines.size(), 1U);
  EXPECT_EQ(Canvas.Lines[0].Pen, (TStrokeBrush{TBrushKind::bkSolid, 0xFFFFFFFF, 3}));
}

// The rectangle is smaller than the 640 x 431 canvas, so a render that cleared the whole canvas
// would fail.
TEST(SceneRender, ClearsOnlyTheRectangleBeingPainted) {
  TScene Scene;
  RecordingCanvas Canvas(640, 431);
  Scene.Render(Canvas, {10, 20, 110, 70});
  ASSERT_EQ(Canvas.Clears.size(), 1U);
  EXPECT_EQ(Canvas.Clears[0].Rect, (TRectF{10, 20, 110, 70}));
}

TEST(SceneRender, RecordsTheReciprocalsOfTheCanvasSize) {
  const struct {
    int Width, Height;
  } Sizes[] = {{640, 431}, {1, 3}, {1920, 1080}, {7, 100000}};
  // One scene for all the sizes, so each render must replace the values left by the one before.
  TScene Scene;
  for (const auto &Size : Sizes) {
    RecordingCanvas Canvas(Size.Width, Size.Height);
    Scene.Render(Canvas, {0, 0, 1, 1});
    // Compared exactly: the division is done in long double and rounded to float at the end. The
    // clip of {0, 0, 1, 1} shows that the size comes from the canvas and not from the painted
    // rectangle.
    EXPECT_EQ(Scene.WidthAdjustment(), static_cast<float>(1.0L / Size.Width));
    EXPECT_EQ(Scene.HeightAdjustment(), static_cast<float>(1.0L / Size.Height));
  }
}

TEST(SceneRender, AnEmptyCanvasIsSkippedAndKeepsTheLastSize) {
  TScene Scene;
  RecordingCanvas Sized(200, 100);
  Scene.Render(Sized, {0, 0, 200, 100});
  // Zero in either direction or both, and a negative width. Dividing by any of these would spoil
  // the factors that later pen points are scaled by.
  for (const auto &[W, H] : {std::pair{0, 100}, {200, 0}, {0, 0}, {-5, 10}}) {
    RecordingCanvas Empty(W, H);
    Scene.Render(Empty, {0, 0, 0, 0});
    EXPECT_TRUE(Empty.Clears.empty());
    // Still the values from the 200 x 100 render, so a stroke drawn with the pen after this keeps
    // its scale.
    EXPECT_EQ(Scene.WidthAdjustment(), 1.0F / 200);
    EXPECT_EQ(Scene.HeightAdjustment(), 1.0F / 100);
  }
}

TEST(SceneRender, DrawsTheActionInProgressLast) {
  TScene Scene;
  RecordingCanvas Canvas(100, 100);
  Scene.Render(Canvas, {0, 0, 100, 100}); // sets the size the pen normalizes against
  Scene.AddAction(Stroke({{0, 0}, {0.1F, 0.1F}}));
  // The pixel (50, 50) is stored as (0.5, 0.5) and comes back as 50 on the equally large Frame
  // below.
  Scene.BeginNewAction(saFreehand, 50, 50);
  Scene.UpdateAction(60, 70);
  Scene.AddAction(MakeAction(saStrokeColor, 0xFFFF0000)); // kept after the stroke began

  RecordingCanvas Frame(100, 100);
  Scene.Render(Frame, {0, 0, 100, 100});
  ASSERT_EQ(Frame.Lines.size(), 2U);
  // The kept stroke comes before the colour change in the list, so it is still drawn in the
  // default white.
  EXPECT_EQ(Frame.Lines[0].Pen.Color, 0xFFFFFFFF);
  EXPECT_FLOAT_EQ(Frame.Lines[1].From.X, 50);
  EXPECT_FLOAT_EQ(Frame.Lines[1].To.Y, 70);
  EXPECT_EQ(Frame.Lines[1].Pen.Color, 0xFFFF0000); // the in-progress stroke follows the list
}

} // namespace
