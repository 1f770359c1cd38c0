// SPDX-License-Identifier: GPL-3.0-or-later
// Value types shared by every layer: colours, points and rectangles.
#pragma once

#include <cstdint>

/// Colour as 32-bit ARGB: alpha in the top byte, then red, green, blue.
using TAlphaColor = std::uint32_t;

namespace TAlphaColors {
inline constexpr TAlphaColor Green = 0xFF008000;
inline constexpr TAlphaColor White = 0xFFFFFFFF;
inline constexpr TAlphaColor Blue = 0xFF0000FF;
inline constexpr TAlphaColor Red = 0xFFFF0000;
inline constexpr TAlphaColor Black = 0xFF000000;
} // namespace TAlphaColors

/// A point of two 32-bit floats; the layout (X then Y, 8 bytes) is also its wire layout.
struct TPointF {
  float X = 0;
  float Y = 0;

  friend bool operator==(const TPointF &, const TPointF &) = default;
};
static_assert(sizeof(TPointF) == 8, "TPointF must stay two packed floats");

/// A rectangle of four 32-bit floats.
struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  [[nodiscard]] float Width() const { return Right - Left; }
  [[nodiscard]] float Height() const { return Bottom - Top; }
  friend bool operator==(const TRectF &, const TRectF &) = default;
};
