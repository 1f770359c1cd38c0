// SPDX-License-Identifier: GPL-3.0-or-later
// The area a kept action colours, which is all the window repaints for it: every pixel a
// full replay changes lies inside it.
#include "CanvasTestSupport.h"

#include "scene/uScene.h"
#include "ui/canvas/PainterCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using enum TSceneActionType;

constexpr int cWidth = 200;
constexpr int cHeight = 120;

// The image is not filled first: the rectangle given to Render covers all of it, and the scene's
// clear writes every pixel there.
QImage Rendered(TScene &Scene) {
  QImage Image(cWidth, cHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, cWidth, cHeight);
  Scene.Render(Canvas, {0, 0, cWidth, cHeight});
  Canvas.EndPaint();
  return Image;
}

// The pixels that differ between the two pictures, outside Area.
int ChangedOutside(const QImage &Before, const QImage &After, const TRectF &Area) {
  // Fractional edges are rounded outwards: an area from 10.3 to 20.2 takes in pixels 10 to 20.
  int Outside = 0;
  for (int Y = 0; Y < cHeight; ++Y)
    for (int X = 0; X < cWidth; ++X)
      if (Before.pixel(X, Y) != After.pixel(X, Y) &&
          !(X >= std::floor(Area.Left) && X < std::ceil(Area.Right) && Y >= std::floor(Area.Top) &&
            Y < std::ceil(Area.Bottom)))
        ++Outside;
  return Outside;
}

TEST(KeptAreaTest, HoldsEveryPixelTheActionColours) {
  constexpr float cNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char *Name;
    // Added before the first picture, so their marks are in both pictures and only Action makes a
    // difference.
    std::vector<TSceneAction> Before; // pens and strokes already kept
    TSceneAction Action;
    // The area may be larger than the pixels drawn: half of the 150 pen around x 100 to 104
    // reaches only from 25 to 179, yet the whole canvas is expected.
    bool Whole; // the area is all of the canvas
  } Cases[] = {
      {"a thin stroke on the canvas's own pen", {}, Stroke({{0.2F, 0.2F}, {0.4F, 0.3F}, {0.45F, 0.6F}}), false},
      {"a stroke in the last width set, past a colour",
       {MakeAction(saPenWidth, 3), Stroke({{0.9F, 0.9F}, {0.95F, 0.95F}}), MakeAction(saPenWidth, 14),
        MakeAction(saStrokeColor, 0xFF2040C0U)},
       Stroke({{0.3F, 0.5F}, {0.6F, 0.52F}}),
       false},
      {"a stroke whose width varies", {MakeAction(saPenWidth, 20)},
       WidthStroke({{0.5F, 0.2F}, {0.55F, 0.4F}, {0.7F, 0.45F}}, {0.1F, 1.0F, 0.4F}), false},
      {"a stroke running off the canvas", {MakeAction(saPenWidth, 6)}, Stroke({{0.8F, 0.5F}, {3.0F, -2.0F}}), false},
      {"a stroke with a point that is no number", {MakeAction(saPenWidth, 6)},
       Stroke({{0.1F, 0.1F}, {cNaN, 0.5F}, {0.2F, 0.8F}, {0.3F, 0.7F}}), false},
      {"a pen as wide as the canvas", {MakeAction(saPenWidth, 150)}, Stroke({{0.5F, 0.5F}, {0.52F, 0.5F}}), true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TScene Scene;
    for (const TSceneAction &Action : Case.Before)
      Scene.AddAction(Action);
    // Must be rendered before Action is added, or both pictures would be the same and the count
    // below would prove nothing.
    const QImage Before = Rendered(Scene);
    Scene.AddAction(Case.Action);
    // The index of the action just added, which is the last one kept.
    const TRectF Area = Scene.KeptArea(Scene.ActionCount() - 1, cWidth, cHeight);
    EXPECT_EQ(ChangedOutside(Before, Rendered(Scene), Area), 0);
    // The count above would accept an area that is too large, so this holds the other cases to
    // less than the whole canvas.
    EXPECT_EQ(Area == (TRectF{0, 0, cWidth, cHeight}), Case.Whole);
    // A stroke that drew nothing and had an empty area would also pass the count.
    EXPECT_GT(Area.Width(), 0);
  }
}

TEST(KeptAreaTest, IsEmptyForWhatDrawsNothing) {
  TScene Scene;
  // The actions pile up in one scene, and each is asked about while it is the newest. The
  // single-point stroke has no segment to draw.
  for (const TSceneAction &Action : {MakeAction(saPenWidth, 5), MakeAction(saStrokeColor, 0xFF102030U),
                                     MakeAction(saFillColor, 0xFF405060U), Stroke({{0.5F, 0.5F}})}) {
    Scene.AddAction(Action);
    EXPECT_EQ(Scene.KeptArea(Scene.ActionCount() - 1, cWidth, cHeight), TRectF{});
  }
  EXPECT_EQ(Scene.KeptArea(Scene.ActionCount(), cWidth, cHeight), TRectF{}) << "past the end";
  // Two points do have an area on a real canvas, so the empty result here comes from the 0 by 0
  // size alone.
  Scene.AddAction(Stroke({{0.5F, 0.5F}, {0.6F, 0.6F}}));
  EXPECT_EQ(Scene.KeptArea(Scene.ActionCount() - 1, 0, 0), TRectF{}) << "an empty canvas";
}

} // namespace
