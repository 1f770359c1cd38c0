// SPDX-License-Identifier: GPL-3.0-or-later
// Replay of the scene onto a canvas: background, then every kept action in order, then the
// action being built. The canvas's pen and fill carry state from one action to the next.
#include "uScene.h"

#include "graphics/VaryingWidth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// How far a wide pen's stroke may fall short of its true outline, in pixels: the rasterizer
// draws round ends as flattened curves, and only a pixel wholly inside has full coverage.
double CoverMargin(double Radius) { return 2.0 + Radius / 128.0; }

// Shorter segments may be dropped by the painter as degenerate, taking their round ends along.
constexpr double cShortestCovering = 1.0 / 16.0;

// The reciprocals of the canvas size that Render and the pen interface normalize with, so
// every replay rounds alike.
TPointF Adjustment(int Width, int Height) { return {static_cast<float>(1.0L / Width), static_cast<float>(1.0L / Height)}; }

TPointF CanvasPoint(const TPointF &Point, const TPointF &Adjust) { return {Point.X / Adjust.X, Point.Y / Adjust.Y}; }

// An opaque pen whose stroke of one segment holds the whole canvas grown by a pixel (a device
// size may round up) gives every pixel full coverage: the canvas ends in the pen's colour
// whatever the stroke's other segments do, before or after. The stroke of a segment is
// convex, so it holds the canvas when it holds the four corners.
bool CoversCanvas(const TStrokeBrush &Pen, int CanvasWidth, int CanvasHeight, const TSceneAction &Action,
                  float Thickness, const TPointF &Adjust) {
  if (Pen.Kind != TBrushKind::bkSolid || (Pen.Color >> 24) != 0xFFU)
    return false;
  const double Width = CanvasWidth;
  const double Height = CanvasHeight;
  const double Radius = DrawnThickness(Thickness, CanvasWidth, CanvasHeight) / 2.0;
  const double Reach = Radius - CoverMargin(Radius);
  if (Reach <= 0.0 || 2.0 * Reach < std::min(Width, Height) + 2.0)
    return false;
  const std::array<TPointF, 4> Corners{
      {{-1.0F, -1.0F}, {static_cast<float>(Width + 1.0), -1.0F}, {-1.0F, static_cast<float>(Height + 1.0)},
       {static_cast<float>(Width + 1.0), static_cast<float>(Height + 1.0)}}};
  const auto Holds = [&](const TPointF &A, const TPointF &B) {
    const double DX = double{B.X} - A.X;
    const double DY = double{B.Y} - A.Y;
    const double Length2 = DX * DX + DY * DY;
    return std::ranges::all_of(Corners, [&](const TPointF &C) {
      const double CX = double{C.X} - A.X;
      const double CY = double{C.Y} - A.Y;
      const double T = Length2 > 0.0 ? std::clamp((CX * DX + CY * DY) / Length2, 0.0, 1.0) : 0.0;
      const double EX = CX - T * DX;
      const double EY = CY - T * DY;
      return EX * EX + EY * EY <= Reach * Reach;
    });
  };
  // DrawLine clips a segment only when an end lies beyond the canvas grown by more than this;
  // a clipped segment keeps its end inside, with that end's round cap.
  const auto Unclipped = [&](const TPointF &P) {
    return P.X >= -Radius && P.X <= Width + Radius && P.Y >= -Radius && P.Y <= Height + Radius;
  };
  const auto Finite = [](const TPointF &P) { return std::isfinite(P.X) && std::isfinite(P.Y); };
  TPointF Start = CanvasPoint(Action.Points[0], Adjust);
  for (std::uint32_t idx = 1; idx < Action.PointCount; ++idx) {
    const TPointF End = CanvasPoint(Action.Points[idx], Adjust);
    if (Finite(Start) && Finite(End) &&
        std::hypot(double{End.X} - Start.X, double{End.Y} - Start.Y) >= cShortestCovering &&
        (Unclipped(Start) && Unclipped(End) ? Holds(Start, End) : Holds(Start, Start) || Holds(End, End)))
      return true;
    Start = End;
  }
  return false;
}

// Each segment of a pen this wide costs about the canvas's whole area: one fill stands for
// them, when even the stroke's thinnest part covers the canvas.
bool DrawnAsFill(const TStrokeBrush &Pen, int Width, int Height, const TSceneAction &Action, const TPointF &Adjust) {
  const bool Varies = Action.Widths.size() == Action.PointCount;
  const float Thinnest =
      Varies ? Pen.Thickness * WidthFactor(*std::ranges::min_element(Action.Widths, {}, WidthFactor)) : Pen.Thickness;
  return CoversCanvas(Pen, Width, Height, Action, Thinnest, Adjust);
}

void RenderFreehand(TCanvas &Canvas, const TSceneAction &Action, const TPointF &Adjust) {
  if (Action.PointCount <= 1)
    return;
  const bool Varies = Action.Widths.size() == Action.PointCount;
  const float Pen = Canvas.Stroke().Thickness;
  if (DrawnAsFill(Canvas.Stroke(), Canvas.Width(), Canvas.Height(), Action, Adjust)) {
    Canvas.ClearRect({-1.0F, -1.0F, static_cast<float>(Canvas.Width()) + 1.0F, static_cast<float>(Canvas.Height()) + 1.0F},
                     Canvas.Stroke().Color);
    return;
  }
  TPointF Start = CanvasPoint(Action.Points[0], Adjust);
  for (std::uint32_t idx = 1; idx < Action.PointCount; ++idx) {
    const TPointF End = CanvasPoint(Action.Points[idx], Adjust);
    if (Varies)
      DrawVaryingWidth(Canvas, Start, End, Pen * WidthFactor(Action.Widths[idx - 1]), Pen * WidthFactor(Action.Widths[idx]));
    else
      Canvas.DrawLine(Start, End, 1.0F);
    Start = End;
  }
  // A stroke of varying width leaves the pen as it found it, for the actions that follow.
  Canvas.Stroke().Thickness = Pen;
}

void RenderAction(TCanvas &Canvas, const TSceneAction &Action, const TPointF &Adjust) {
  switch (Action.Action) {
  case TSceneActionType::saFreehand:
    RenderFreehand(Canvas, Action, Adjust);
    break;
  case TSceneActionType::saFillColor:
    Canvas.Fill().Color = static_cast<TAlphaColor>(Action.Data);
    break;
  case TSceneActionType::saStrokeColor:
    Canvas.Stroke().Color = static_cast<TAlphaColor>(Action.Data);
    break;
  case TSceneActionType::saPenWidth:
    // A single correctly rounded conversion of the unsigned 64-bit value.
    Canvas.Stroke().Thickness = static_cast<float>(Action.Data);
    break;
  default: // background, clear, undo and unknown kinds draw nothing
    break;
  }
}

} // namespace

void TScene::Render(TCanvas &Canvas, const TRectF &ClipRect) {
  const int Width = Canvas.Width();
  const int Height = Canvas.Height();
  // An empty canvas has nothing to show, and its reciprocals would divide by zero.
  if (Width <= 0 || Height <= 0)
    return;
  const TPointF Adjust = Adjustment(Width, Height);
  fWidthAdjustment = Adjust.X;
  fHeightAdjustment = Adjust.Y;

  // The thickness is left as the canvas holds it until the first pen-width action.
  Canvas.Stroke().Kind = TBrushKind::bkSolid;
  Canvas.Fill().Kind = TBrushKind::bkSolid;
  Canvas.Stroke().Color = TAlphaColors::White;
  Canvas.Fill().Color = TAlphaColors::Blue;

  Canvas.ClearRect(ClipRect, fClearColor);
  if (auto *Keeping = dynamic_cast<TKeepingCanvas *>(&Canvas)) {
    Keeping->Keep(Items());
    return;
  }
  for (const TKeptAction &Action : fKept)
    RenderAction(Canvas, *Action, Adjust);
  if (fConstructing)
    RenderAction(Canvas, fActionInProgress, Adjust);
}

TRectF TScene::KeptArea(std::uint32_t Index, int Width, int Height) const {
  if (Index >= ActionCount())
    return {};
  TStrokeBrush Pen;
  for (std::uint32_t Before = Index; Before-- > 0;)
    if (fKept[Before]->Action == TSceneActionType::saPenWidth) {
      Pen.Thickness = static_cast<float>(fKept[Before]->Data);
      break;
    }
  return ActionArea(*fKept[Index], Pen, Width, Height);
}

TRectF TScene::ActionArea(const TSceneAction &Action, TStrokeBrush &Pen, int Width, int Height) {
  switch (Action.Action) {
  case TSceneActionType::saStrokeColor:
    Pen.Color = static_cast<TAlphaColor>(Action.Data);
    return {};
  case TSceneActionType::saPenWidth:
    Pen.Thickness = static_cast<float>(Action.Data);
    return {};
  case TSceneActionType::saFreehand:
    break;
  default:
    return {}; // the other kinds draw nothing
  }
  if (Action.PointCount <= 1 || Width <= 0 || Height <= 0)
    return {};
  float Widest = Pen.Thickness;
  if (Action.Widths.size() == Action.PointCount)
    Widest *= WidthFactor(*std::ranges::max_element(Action.Widths, {}, WidthFactor));
  const TRectF Whole{0, 0, static_cast<float>(Width), static_cast<float>(Height)};
  // Half the pen, the antialiased fringe of its round caps and a pixel of rounding.
  const double Reach = DrawnThickness(Widest, Width, Height) / 2.0 + 3.0;
  if (!(2.0 * Reach < std::min(Width, Height)))
    return Whole; // also a stroke drawn as one fill of the canvas
  double Left = INFINITY;
  double Top = INFINITY;
  double Right = -INFINITY;
  double Bottom = -INFINITY;
  // Segments with an end that is no finite number are not drawn; those far off are clipped
  // to the canvas, which the area is clamped to.
  for (std::uint32_t idx = 0; idx < Action.PointCount; ++idx) {
    const double X = double{Action.Points[idx].X} * Width;
    const double Y = double{Action.Points[idx].Y} * Height;
    if (!std::isfinite(X) || !std::isfinite(Y))
      continue;
    Left = std::min(Left, X);
    Top = std::min(Top, Y);
    Right = std::max(Right, X);
    Bottom = std::max(Bottom, Y);
  }
  const auto Clamp = [](double Value, float High) { return static_cast<float>(std::clamp(Value, 0.0, double{High})); };
  const TRectF Area{Clamp(Left - Reach, Whole.Right), Clamp(Top - Reach, Whole.Bottom), Clamp(Right + Reach, Whole.Right),
                    Clamp(Bottom + Reach, Whole.Bottom)};
  return Area.Width() > 0 && Area.Height() > 0 ? Area : TRectF{};
}

void TScene::ReplayAction(TCanvas &Canvas, const TSceneAction &Action) {
  if (Canvas.Width() > 0 && Canvas.Height() > 0)
    RenderAction(Canvas, Action, Adjustment(Canvas.Width(), Canvas.Height()));
}

std::uint32_t TScene::ActionSegments(const TSceneAction &Action, const TStrokeBrush &Pen, int Width, int Height) {
  if (Action.Action != TSceneActionType::saFreehand || Action.PointCount <= 1 || Width <= 0 || Height <= 0)
    return 0;
  return DrawnAsFill(Pen, Width, Height, Action, Adjustment(Width, Height)) ? 0 : Action.PointCount - 1;
}
