// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// Logical pixels an antialiased round cap colours beyond half the pen, as PainterCanvas
// assumes, plus one device pixel of rounding on each side.
constexpr double cFringe = 2.0;
constexpr double cRounding = 1.0;

double UsableThickness(float Thickness) {
  return Thickness >= 0.0F ? static_cast<double>(Thickness) : 0.0; // NaN and negative draw as 0
}

// How far beyond a segment's ends a pen of Thickness may colour, in logical pixels.
double ReachOf(double Thickness) { return Thickness / 2.0 + cFringe; }

} // namespace

bool TCommandBounds::MayTouch(const TCanvasCommand &Line, float Thickness, double Dpr, const QRect &Rect) {
  const double Reach = ReachOf(UsableThickness(Thickness));
  // Written so that a NaN end says yes: the canvas decides what to do with it.
  const auto Misses = [&](double A, double B, int Low, int High) {
    return std::floor((std::min(A, B) - Reach) * Dpr - cRounding) > High ||
           std::ceil((std::max(A, B) + Reach) * Dpr + cRounding) <= Low;
  };
  return !(Misses(Line.F(1), Line.F(3), Rect.top(), Rect.bottom()) ||
           Misses(Line.F(0), Line.F(2), Rect.left(), Rect.right()));
}

// MayTouch's bounds solved for the logical coordinates, a device pixel wider on each side
// for float rounding.
TCommandBounds::TTouchTest::TTouchTest(float Thickness, double Dpr, const QRect &Rect) {
  const double Reach = ReachOf(UsableThickness(Thickness));
  fLeft = static_cast<float>((Rect.left() - cRounding - 1.0) / Dpr - Reach);
  fTop = static_cast<float>((Rect.top() - cRounding - 1.0) / Dpr - Reach);
  fRight = static_cast<float>((Rect.right() + cRounding + 2.0) / Dpr + Reach);
  fBottom = static_cast<float>((Rect.bottom() + cRounding + 2.0) / Dpr + Reach);
}

void TCommandBounds::ReplayWithin(std::span<const TCanvasCommand> Commands, TCanvas &Canvas, double Dpr,
                                  const QRect &Rect) {
  for (const TCanvasCommand &Command : Commands)
    if (Command.Kind != TCanvasCommandKind::ckLine || MayTouch(Command, Canvas.Stroke().Thickness, Dpr, Rect))
      ReplayCommands({&Command, 1}, Canvas);
}

TCommandBounds::TCommandBounds(const TStrokeBrush &Pen, double Dpr, const QRect &Image)
    : fThickness(UsableThickness(Pen.Thickness)), fDpr(Dpr), fImage(Image) {}

QRect TCommandBounds::Of(std::span<const TCanvasCommand> Commands) {
  double Left = INFINITY;
  double Top = INFINITY;
  double Right = -INFINITY;
  double Bottom = -INFINITY;
  const auto Grow = [&](double L, double T, double R, double B) {
    Left = std::min(Left, L);
    Top = std::min(Top, T);
    Right = std::max(Right, R);
    Bottom = std::max(Bottom, B);
  };
  for (const TCanvasCommand &Command : Commands) {
    switch (Command.Kind) {
    case TCanvasCommandKind::ckLine: {
      const TPointF From = Command.From();
      const TPointF To = Command.To();
      // The canvas skips segments with a NaN or infinite end; they colour nothing.
      if (!std::isfinite(From.X) || !std::isfinite(From.Y) || !std::isfinite(To.X) ||
          !std::isfinite(To.Y))
        break;
      const double Reach = ReachOf(fThickness);
      Grow(std::min(From.X, To.X) - Reach, std::min(From.Y, To.Y) - Reach,
           std::max(From.X, To.X) + Reach, std::max(From.Y, To.Y) + Reach);
      break;
    }
    case TCanvasCommandKind::ckPen:
      fThickness = UsableThickness(Command.PenBrush().Thickness);
      break;
    case TCanvasCommandKind::ckClear: {
      const TRectF Rect = Command.Rect();
      if (std::isnan(Rect.Left) || std::isnan(Rect.Top) || std::isnan(Rect.Right) ||
          std::isnan(Rect.Bottom))
        Grow(-INFINITY, -INFINITY, INFINITY, INFINITY); // unknown: assume everything
      else
        Grow(std::min(Rect.Left, Rect.Right), std::min(Rect.Top, Rect.Bottom),
             std::max(Rect.Left, Rect.Right), std::max(Rect.Top, Rect.Bottom));
      break;
    }
    }
  }
  if (!(Left <= Right && Top <= Bottom))
    return {};
  // Clamp in floating point first: a segment at 1e30 must not overflow an int.
  const auto ToDevice = [&](double Logical, int Low, int High, bool Up) {
    const double Device = Up ? std::ceil(Logical * fDpr + cRounding) : std::floor(Logical * fDpr - cRounding);
    return static_cast<int>(std::clamp(Device, static_cast<double>(Low), static_cast<double>(High)));
  };
  const int L = ToDevice(Left, fImage.left(), fImage.right() + 1, false);
  const int T = ToDevice(Top, fImage.top(), fImage.bottom() + 1, false);
  const int R = ToDevice(Right, fImage.left(), fImage.right() + 1, true);
  const int B = ToDevice(Bottom, fImage.top(), fImage.bottom() + 1, true);
  const QRect Bounds = QRect(QPoint(L, T), QPoint(R - 1, B - 1)).intersected(fImage);
  return Bounds.isEmpty() ? QRect() : Bounds;
}
