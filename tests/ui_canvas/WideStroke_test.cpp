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

constexpr int cWidth = 200;
constexpr int cHeight = 100;
constexpr TAlphaColor cBackground = 0xFF102030;
constexpr float cNaN = std::numeric_limits<float>::quiet_NaN();

QImage Blank(double Dpr) {
  QImage Image(static_cast<int>(cWidth * Dpr), static_cast<int>(cHeight * Dpr), QImage::Format_ARGB32_Premultiplied);
  Image.setDevicePixelRatio(Dpr);
  Image.fill(0xFFDEADBE);
  return Image;
}

std::vector<TSceneAction> Drawing(std::uint64_t PenWidth, TAlphaColor Color, const TSceneAction &Line) {
  return {MakeAction(saBackColor, cBackground), MakeAction(saStrokeColor, Color), MakeAction(saPenWidth, PenWidth),
          Line};
}

// The scene's picture through TPainterCanvas, as tolvane-render paints it.
QImage Rendered(const std::vector<TSceneAction> &Actions, double Dpr) {
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  QImage Image = Blank(Dpr);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, cWidth, cHeight);
  Scene.Render(Canvas, {0, 0, cWidth, cHeight});
  Canvas.EndPaint();
  return Image;
}

// Every segment drawn through TPainterCanvas in turn, with the points mapped as the scene maps
// them: what a stroke looked like before one fill could stand for it.
QImage SegmentBySegment(std::uint64_t PenWidth, TAlphaColor Color, const TSceneAction &Line, double Dpr) {
  QImage Image = Blank(Dpr);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, cWidth, cHeight);
  Canvas.ClearRect({0, 0, cWidth, cHeight}, cBackground);
  Canvas.Stroke().Color = Color;
  Canvas.Stroke().Thickness = static_cast<float>(PenWidth);
  const auto XScale = static_cast<float>(1.0L / cWidth);
  const auto YScale = static_cast<float>(1.0L / cHeight);
  for (std::uint32_t idx = 1; idx < Line.PointCount; ++idx)
    Canvas.DrawLine({Line.Points[idx - 1].X / XScale, Line.Points[idx - 1].Y / YScale},
                    {Line.Points[idx].X / XScale, Line.Points[idx].Y / YScale}, 1.0F);
  Canvas.EndPaint();
  return Image;
}

// Whether the scene stood one fill for the stroke (the render's own clear comes first).
bool Filled(const std::vector<TSceneAction> &Actions) {
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  RecordingCanvas Canvas(cWidth, cHeight);
  Scene.Render(Canvas, {0, 0, cWidth, cHeight});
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

// Across the width where a pen through the middle starts to hold the canvas, at device pixel
// ratios that round the image's size up or not, and from points inside and outside the canvas:
// whether or not the fill stands in, the pixels are the segments' own.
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
  };
  for (const double Dpr : {1.0, 1.5, 2.0})
    for (const auto &Line : Lines) {
      int Fills = 0;
      for (std::uint64_t PenWidth = 200; PenWidth <= 660; PenWidth += 4) {
        SCOPED_TRACE(std::string(Line.Name) + ", width " + std::to_string(PenWidth) + ", ratio " + std::to_string(Dpr));
        const auto Actions = Drawing(PenWidth, TAlphaColors::Red, Line.Line);
        Fills += Filled(Actions) ? 1 : 0;
        ASSERT_EQ(ImageDifference(Rendered(Actions, Dpr), SegmentBySegment(PenWidth, TAlphaColors::Red, Line.Line, Dpr)),
                  "");
      }
      EXPECT_GT(Fills, 0) << Line.Name << ": the fill never stood in";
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
    EXPECT_FALSE(Filled(Actions));
    EXPECT_EQ(ImageDifference(Rendered(Actions, 1.0), SegmentBySegment(Case.PenWidth, Case.Color, Case.Line, 1.0)), "");
  }
}

// A quarter of a million points under a pen that holds the canvas: one fill, no segment, and
// the retained canvas records and keeps that much, with the picture tolvane-render paints.
TEST(WideStroke, ACoveringStrokeOfManyPointsIsOneFill) {
  const auto Actions = Drawing(20000, 0xFF2060C0U, BackAndForth(250000, {0.1F, 0.2F}, {0.3F, 0.25F}));
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  RecordingCanvas Recording(cWidth, cHeight);
  Scene.Render(Recording, {0, 0, cWidth, cHeight});
  EXPECT_EQ(Recording.Clears.size(), 2U);
  EXPECT_TRUE(Recording.Lines.empty());

  TRetainedCanvas Retained;
  QImage Surface = Blank(1.0);
  {
    QPainter Painter(&Surface);
    Retained.BeginPaint(Painter, cWidth, cHeight);
    Scene.Render(Retained, {0, 0, cWidth, cHeight});
    Retained.EndPaint();
  }
  EXPECT_EQ(Retained.LastPath(), TRetainedPath::rpFull);
  EXPECT_LE(Retained.Memory().Commands, std::size_t{64} << 10);
  EXPECT_EQ(ImageDifference(Surface, Rendered(Actions, 1.0)), "");
}

} // namespace
