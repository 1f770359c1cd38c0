// SPDX-License-Identifier: GPL-3.0-or-later
// Pixels that TPainterCanvas paints for a scene on a real QImage: background, stroke colour
// and thickness, and outside values (NaN, infinite and enormous points, zero and enormous
// pens) that must paint something sensible in bounded time.
#include "CanvasTestSupport.h"

#include "ui/canvas/PainterCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using enum TSceneActionType;

// Scene points are fractions of these: {0.1, 0.5} lands at x 20, y 50.
constexpr int cWidth = 200;
constexpr int cHeight = 100;
constexpr TAlphaColor cBlack = TAlphaColors::Black;
constexpr TAlphaColor cRed = TAlphaColors::Red;
constexpr float cNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float cInf = std::numeric_limits<float>::infinity();

// Starts from a colour the scene never uses, so a pixel left unpainted shows.
QImage Paint(const std::vector<TSceneAction> &Actions) {
  TScene Scene;
  for (const auto &Action : Actions)
    Scene.AddAction(Action);
  QImage Image(cWidth, cHeight, QImage::Format_ARGB32_Premultiplied);
  Image.fill(0xFFDEADBE);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, cWidth, cHeight);
  // The rectangle is the whole canvas, so the clear has to replace all of the fill above.
  Scene.Render(Canvas, {0, 0, cWidth, cHeight});
  Canvas.EndPaint();
  return Image;
}

// How many pixels of column X a white stroke covers on black: the sum of their coverage.
double CoveredRows(const QImage &Image, int X) {
  // On black, the red channel over 255 is the share of a pixel that white covers. A line with soft
  // edges from 47.5 to 52.5 fills rows 48 to 51 and half of rows 47 and 52, which adds up to 5.
  double Sum = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    Sum += qRed(Image.pixel(X, Y)) / 255.0;
  return Sum;
}

// One pixel and the exact colour it must have.
struct TProbe {
  int X;
  int Y;
  TAlphaColor Color;
};

void ExpectProbes(const QImage &Image, const std::vector<TProbe> &Probes) {
  // The comparison has no tolerance, so probes belong where a stroke covers the pixel fully or
  // does not reach it, not on its soft edge.
  for (const auto &Probe : Probes)
    EXPECT_EQ(Image.pixel(Probe.X, Probe.Y), Probe.Color) << "at (" << Probe.X << ", " << Probe.Y << ")";
}

// The default background is green, so a test that measures white on black has to set this first.
const TSceneAction cBlackBackground = MakeAction(saBackColor, cBlack);
const TSceneAction cRedPen = MakeAction(saStrokeColor, cRed);
const TSceneAction cAcross = Stroke({{0.1F, 0.5F}, {0.9F, 0.5F}}); // row 50, x 20 to 180

// The empty list checks the default background and the other a background that was set. The whole
// picture is compared, so one pixel left at Paint's starting colour fails.
TEST(PainterCanvasPixels, TheClearFillsEveryPixelWithTheBackground) {
  const struct {
    std::vector<TSceneAction> Actions;
    TAlphaColor Expected;
  } Cases[] = {{{}, TAlphaColors::Green}, {{MakeAction(saBackColor, 0xFF123456)}, 0xFF123456}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    const QImage Image = Paint(Case.Actions);
    QImage Expected(Image.size(), Image.format());
    Expected.fill(Case.Expected);
    EXPECT_EQ(ImageDifference(Image, Expected), "");
  }
}

// The stroke takes the last colour set before it: white when none was set, and blue where blue
// follows red.
TEST(PainterCanvasPixels, AStrokeHasItsColourAtItsMidpoint) {
  const struct {
    std::vector<TSceneAction> Actions;
    TAlphaColor Expected;
  } Cases[] = {
      {{cBlackBackground, MakeAction(saPenWidth, 5), cAcross}, TAlphaColors::White}, // default pen
      {{cBlackBackground, cRedPen, MakeAction(saPenWidth, 5), cAcross}, cRed},
      {{cRedPen, MakeAction(saPenWidth, 5), MakeAction(saStrokeColor, 0xFF0000FF), cAcross}, 0xFF0000FF},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    const QImage Image = Paint(Case.Actions);
    // A pen of 5 around y 50 covers rows 49 and 50 fully, so the colour is exact there. The third
    // probe lies 40 pixels past the stroke's start, away from its midpoint.
    ExpectProbes(Image, {{100, 49, Case.Expected}, {100, 50, Case.Expected}, {20 + 40, 50, Case.Expected}});
  }
}

// The last case sets 12 and then 2, and expects 2: a later width replaces the earlier one.
TEST(PainterCanvasPixels, AStrokeIsAsThickAsItsPen) {
  const struct {
    std::vector<TSceneAction> Actions;
    double Rows;
  } Cases[] = {
      {{cBlackBackground, cAcross}, 1.0}, // every paint starts at thickness 1
      {{cBlackBackground, MakeAction(saPenWidth, 3), cAcross}, 3.0},
      {{cBlackBackground, MakeAction(saPenWidth, 5), cAcross}, 5.0},
      {{cBlackBackground, MakeAction(saPenWidth, 12), cAcross}, 12.0},
      {{cBlackBackground, MakeAction(saPenWidth, 12), MakeAction(saPenWidth, 2), cAcross}, 2.0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Rows);
    const QImage Image = Paint(Case.Actions);
    // Column 100 is midway along the stroke, so its ends add nothing. The tolerance allows for
    // soft edges and still tells 2 from 3.
    EXPECT_NEAR(CoveredRows(Image, 100), Case.Rows, 0.3);
    EXPECT_EQ(Image.pixel(100, 10), cBlack); // nothing far from the stroke
    // The stroke starts at x 20 and half of the widest pen is 6, so even with a cap it reaches no
    // further than x 14.
    EXPECT_EQ(Image.pixel(5, 50), cBlack);   // nor past its ends
  }
}

// Each case must finish quickly (the test has a CTest timeout) and keep the picture sane.
TEST(PainterCanvasBadInput, OutsideValuesPaintSomethingSensible) {
  // Red shows where the line was painted and black where it was not. The cases with an enormous
  // pen build their own lists, because the width is what they test.
  const auto Red5 = [](const TSceneAction &Line) {
    return std::vector<TSceneAction>{cBlackBackground, cRedPen, MakeAction(saPenWidth, 5), Line};
  };
  const struct {
    const char *Name;
    std::vector<TSceneAction> Actions;
    // In the NaN case the segment from x 100 to 180 remains, so 140 is red and 30 is black. The
    // diagonal follows y = x / 2 in pixels, so it passes through (100, 50) and misses (20, 80) and
    // (180, 20).
    std::vector<TProbe> Probes;
  } Cases[] = {
      {"a NaN point drops only its segments", Red5(Stroke({{cNaN, 0.5F}, {0.5F, 0.5F}, {0.9F, 0.5F}})),
       {{140, 50, cRed}, {30, 50, cBlack}, {100, 10, cBlack}}},
      {"an infinite point drops only its segments", Red5(Stroke({{0.1F, 0.5F}, {0.5F, 0.5F}, {cInf, 0.5F}, {0.5F, -cInf}})),
       {{60, 50, cRed}, {190, 50, cBlack}, {100, 10, cBlack}}},
      {"a segment from -1e30 to 1e30 crosses the canvas", Red5(Stroke({{-1e30F, 0.5F}, {1e30F, 0.5F}})),
       {{0, 50, cRed}, {100, 50, cRed}, {199, 50, cRed}, {100, 10, cBlack}}},
      {"a diagonal through the canvas from -1e30 to 1e30", Red5(Stroke({{-1e30F, -1e30F}, {1e30F, 1e30F}})),
       {{100, 50, cRed}, {20, 80, cBlack}, {180, 20, cBlack}}},
      {"a segment far outside the canvas draws nothing", Red5(Stroke({{1e30F, 1e30F}, {2e30F, -1e30F}})),
       {{0, 0, cBlack}, {100, 50, cBlack}, {199, 99, cBlack}}},
      {"a pen of width 2^64 - 1 covers the canvas, not the width before it",
       {cBlackBackground, cRedPen, MakeAction(saPenWidth, 5), MakeAction(saPenWidth, ~0ULL),
        Stroke({{0.5F, 0.5F}, {0.51F, 0.5F}})},
       {{0, 0, cRed}, {199, 0, cRed}, {0, 99, cRed}, {199, 99, cRed}, {100, 50, cRed}}},
      {"an enormous pen on an enormous segment",
       {cBlackBackground, cRedPen, MakeAction(saPenWidth, ~0ULL), Stroke({{-1e30F, 0.5F}, {1e30F, 0.5F}})},
       {{0, 0, cRed}, {199, 99, cRed}}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Paint makes a new scene and image for each case, so no bad value carries over to the next.
    ExpectProbes(Paint(Case.Actions), Case.Probes);
  }
}

// No colour is set, so the line is white, as CoveredRows needs. Its sum must be near 1, so a zero
// width neither hides the stroke nor widens it.
TEST(PainterCanvasBadInput, APenOfWidthZeroDrawsAHairline) {
  const QImage Image = Paint({cBlackBackground, MakeAction(saPenWidth, 0), cAcross});
  EXPECT_NEAR(CoveredRows(Image, 100), 1.0, 0.3);
  EXPECT_EQ(Image.pixel(100, 10), cBlack);
}

} // namespace
