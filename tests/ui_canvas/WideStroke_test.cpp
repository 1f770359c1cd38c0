// SPDX-License-Identifier: GPL-3.0-or-later
// Strokes whose round pen can hold the whole canvas: the scene's render paints exactly what
// drawing every segment through TPainterCanvas paints, on the plain canvas and the retained
// one, while a stroke that covers the canvas costs one fill whatever its points.
#include "CanvasTestSupport.h"
#include "RecordingCanvas.h"

#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using enum TSceneActionType;

// A canvas of Width x Height logical pixels on an image of Dpr device pixels to each.
struct TSurface {
  int Width = 200;
  int Height = 100;
  double Dpr = 1.0;
};
constexpr TAlphaColor cBackground = 0xFF102030;
constexpr float cNaN = std::numeric_limits<float>::quiet_NaN();

QImage Blank(const TSurface &Surface) {
  QImage Image(static_cast<int>(Surface.Width * Surface.Dpr), static_cast<int>(Surface.Height * Surface.Dpr),
               QImage::Format_ARGB32_Premultiplied);
  Image.setDevicePixelRatio(Surface.Dpr);
  Image.fill(0xFFDEADBE);
  return Image;
}

TRectF Whole(const TSurface &Surface) {
  return {0, 0, static_cast<float>(Surface.Width), static_cast<float>(Surface.Height)};
}

std::vector<TSceneAction> Drawing(std::uint64_t PenWidth, TAlphaColor Color, const TSceneAction &Line) {
  return {MakeAction(saBackColor, cBackground), MakeAction(saStrokeColor, Color), MakeAction(saPenWidth, PenWidth),
          Line};
}

// The scene's picture through TPainterCanvas, as tolvane-render paints it.
QImage Rendered(const std::vector<TSceneAction> &Actions, const TSurface &Surface) {
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  QImage Image = Blank(Surface);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, Surface.Width, Surface.Height);
  Scene.Render(Canvas, Whole(Surface));
  Canvas.EndPaint();
  return Image;
}

// Every segment drawn through TPainterCanvas in turn, with the points mapped as the scene maps
// them: what a stroke looked like before one fill could stand for it.
QImage SegmentBySegment(std::uint64_t PenWidth, TAlphaColor Color, const TSceneAction &Line, const TSurface &Surface) {
  QImage Image = Blank(Surface);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, Surface.Width, Surface.Height);
  Canvas.ClearRect(Whole(Surface), cBackground);
  Canvas.Stroke().Color = Color;
  Canvas.Stroke().Thickness = static_cast<float>(PenWidth);
  const auto XScale = static_cast<float>(1.0L / Surface.Width);
  const auto YScale = static_cast<float>(1.0L / Surface.Height);
  for (std::uint32_t idx = 1; idx < Line.PointCount; ++idx)
    Canvas.DrawLine({Line.Points[idx - 1].X / XScale, Line.Points[idx - 1].Y / YScale},
                    {Line.Points[idx].X / XScale, Line.Points[idx].Y / YScale}, 1.0F);
  Canvas.EndPaint();
  return Image;
}

// Whether the scene stood one fill for the stroke (the render's own clear comes first).
bool Filled(const std::vector<TSceneAction> &Actions, const TSurface &Surface) {
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  RecordingCanvas Canvas(Surface.Width, Surface.Height);
  Scene.Render(Canvas, Whole(Surface));
  return Canvas.Clears.size() > 1;
}

// Count points back and forth between two.
TSceneAction BackAndForth(std::uint32_t Count, TPointF From, TPointF To) {
  TSceneAction Line = MakeAction(saFreehand);
  for (std::uint32_t idx = 0; idx < Count; ++idx)
    Line.Points.push_back(idx % 2 == 0 ? From : To);
  Line.PointCount = Count;
  return Line;
}

// Pen widths First to Last by Step: the scene's picture of Line is its segments' picture,
// and for some widths the fill stood in.
void ExpectSegmentsPictures(const TSurface &Surface, const std::string &Name, const TSceneAction &Line,
                            std::uint64_t First, std::uint64_t Last, std::uint64_t Step) {
  int Fills = 0;
  for (std::uint64_t PenWidth = First; PenWidth <= Last; PenWidth += Step) {
    SCOPED_TRACE(Name + ", width " + std::to_string(PenWidth) + ", ratio " + std::to_string(Surface.Dpr));
    const auto Actions = Drawing(PenWidth, TAlphaColors::Red, Line);
    Fills += Filled(Actions, Surface) ? 1 : 0;
    ASSERT_EQ(ImageDifference(Rendered(Actions, Surface), SegmentBySegment(PenWidth, TAlphaColors::Red, Line, Surface)),
              "");
  }
  EXPECT_GT(Fills, 0) << Name << ": the fill never stood in";
}

// Across the width where a segment's stroke starts to hold the canvas, at device pixel ratios
// that round the image's size up or not, for short and long segments, inside, outside and
// clipped: whether or not the fill stands in, the pixels are the segments' own.
TEST(WideStroke, APenThatHoldsTheCanvasPaintsWhatItsSegmentsPaint) {
  const struct {
    const char *Name;
    TSceneAction Line;
  } Lines[] = {
      {"through the middle", Stroke({{0.45F, 0.5F}, {0.5F, 0.5F}, {0.55F, 0.52F}})},
      {"off centre", Stroke({{0.4F, 0.4F}, {0.42F, 0.45F}})},
      {"from a corner", Stroke({{0.0F, 0.0F}, {0.01F, 0.0F}})},
      {"outside the canvas", Stroke({{-0.2F, 0.5F}, {-0.25F, 0.5F}})},
      {"from far away to the middle", Stroke({{1e30F, 0.5F}, {0.5F, 0.5F}})},
      {"along the middle", Stroke({{0.0F, 0.5F}, {1.0F, 0.5F}})},
      {"corner to corner", Stroke({{0.0F, 0.0F}, {1.0F, 1.0F}})},
      {"along the middle from outside, clipped", Stroke({{-3.0F, 0.5F}, {0.6F, 0.5F}})},
      {"along an edge", Stroke({{0.1F, 0.0F}, {0.9F, 0.0F}})},
  };
  for (const double Dpr : {1.0, 1.5, 2.0})
    for (const auto &Line : Lines)
      ExpectSegmentsPictures({200, 100, Dpr}, Line.Name, Line.Line, 96, 660, 4);
}

// The same at the desktop's size, where the round ends are large curves: a long segment
// across the middle and a short one at it, each across its own threshold.
TEST(WideStroke, APenThatHoldsALargeCanvasPaintsWhatItsSegmentsPaint) {
  for (const double Dpr : {1.0, 1.5}) {
    ExpectSegmentsPictures({1600, 1000, Dpr}, "along the middle", Stroke({{0.0F, 0.5F}, {1.0F, 0.5F}}), 1000, 1060, 3);
    ExpectSegmentsPictures({1600, 1000, Dpr}, "through the middle", Stroke({{0.49F, 0.5F}, {0.5F, 0.5F}}), 1890, 1950, 3);
  }
}

// Strokes the fill must not stand for, however wide the pen: each paints its segments.
TEST(WideStroke, WhatTheFillCannotStandForIsDrawnSegmentBySegment) {
  constexpr std::uint64_t cHuge = ~0ULL;
  const struct {
    const char *Name;
    std::uint64_t PenWidth;
    TAlphaColor Color;
    TSceneAction Line;
  } Cases[] = {
      {"a translucent pen blends each segment", 600, 0x80FF0000U, Stroke({{0.5F, 0.5F}, {0.51F, 0.5F}, {0.5F, 0.51F}})},
      {"a pen too narrow to hold the canvas", 220, TAlphaColors::Red, Stroke({{0.5F, 0.5F}, {0.51F, 0.5F}})},
      {"the only near point is beside NaN points", cHuge, TAlphaColors::Red,
       Stroke({{cNaN, 0.5F}, {0.5F, 0.5F}, {0.5F, cNaN}, {5.0F, 5.0F}, {6.0F, 5.0F}})},
      {"all points the same", cHuge, TAlphaColors::Red, Stroke({{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}})},
      {"a segment from -1e30 to 1e30", cHuge, TAlphaColors::Red, Stroke({{-1e30F, 0.5F}, {1e30F, 0.5F}})},
      {"a single point", cHuge, TAlphaColors::Red, Stroke({{0.5F, 0.5F}})},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Actions = Drawing(Case.PenWidth, Case.Color, Case.Line);
    EXPECT_FALSE(Filled(Actions, {}));
    EXPECT_EQ(ImageDifference(Rendered(Actions, {}), SegmentBySegment(Case.PenWidth, Case.Color, Case.Line, {})), "");
  }
}

// A quarter of a million points under a pen that holds the canvas: one fill, no segment, and
// the retained canvas draws it at once, with the picture tolvane-render paints.
TEST(WideStroke, ACoveringStrokeOfManyPointsIsOneFill) {
  const auto Actions = Drawing(20000, 0xFF2060C0U, BackAndForth(250000, {0.1F, 0.2F}, {0.3F, 0.25F}));
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  const TSurface Surface;
  RecordingCanvas Recording(Surface.Width, Surface.Height);
  Scene.Render(Recording, Whole(Surface));
  EXPECT_EQ(Recording.Clears.size(), 2U);
  EXPECT_TRUE(Recording.Lines.empty());

  TRetainedCanvas Retained;
  QImage Picture = Blank(Surface);
  {
    QPainter Painter(&Picture);
    Retained.BeginPaint(Painter, Surface.Width, Surface.Height);
    Scene.Render(Retained, Whole(Surface));
    Retained.EndPaint();
  }
  EXPECT_EQ(Retained.LastPath(), TRetainedPath::rpFull);
  EXPECT_EQ(ImageDifference(Picture, Rendered(Actions, Surface)), "");
}

} // namespace
