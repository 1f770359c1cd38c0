// SPDX-License-Identifier: GPL-3.0-or-later
// Segments whose width changes from one end to the other, as a pen's pressure draws them:
// the kept stroke and the ink in progress draw them alike, so the two look the same.
#pragma once

#include "graphics/Canvas.h"

#include <algorithm>
#include <cmath>

/// A width factor as drawn: within [0, 1], and the pen's own where it is not a number.
[[nodiscard]] inline float WidthFactor(float Factor) { return std::isnan(Factor) ? 1.0F : std::clamp(Factor, 0.0F, 1.0F); }

/// Strokes From → To with the canvas's pen, its width going from FromWidth to ToWidth: in
/// pieces whose widths step by at most a pixel, each of one width rounded to 1/16 pixel, so
/// neighbouring pieces often share a pen. At most 8 pieces, and none shorter than the pen is
/// wide: a piece costs about (its length + the pen) × the pen, so a segment's pieces together
/// cost at most about twice the one plain segment would. Leaves the pen's thickness at the
/// last piece's.
inline void DrawVaryingWidth(TCanvas &Canvas, TPointF From, TPointF To, float FromWidth, float ToWidth) {
  constexpr float cWidthStep = 1.0F;
  constexpr float cMostPieces = 8.0F;
  constexpr float cGrain = 16.0F;
  const float Step = std::abs(ToWidth - FromWidth);
  const float Length = std::hypot(To.X - From.X, To.Y - From.Y);
  const float Room = 1.0F + std::floor(Length / std::max({1.0F, FromWidth, ToWidth}));
  // A pen or a point that is not a number draws as a plain stroke's would: in one piece.
  const int Pieces = std::isfinite(Step) && std::isfinite(Room)
                         ? static_cast<int>(std::clamp(std::ceil(Step / cWidthStep), 1.0F, std::min(cMostPieces, Room)))
                         : 1;
  TPointF Start = From;
  for (int Piece = 1; Piece <= Pieces; ++Piece) {
    const float T = static_cast<float>(Piece) / static_cast<float>(Pieces);
    const TPointF End = Piece == Pieces ? To : TPointF{From.X + (To.X - From.X) * T, From.Y + (To.Y - From.Y) * T};
    const float Middle = (static_cast<float>(Piece) - 0.5F) / static_cast<float>(Pieces);
    Canvas.Stroke().Thickness = std::round((FromWidth + (ToWidth - FromWidth) * Middle) * cGrain) / cGrain;
    Canvas.DrawLine(Start, End, 1.0F);
    Start = End;
  }
}
