// SPDX-License-Identifier: GPL-3.0-or-later
// The abstract 2D canvas a scene renders onto. Qt-free, so the scene can link it alone.
#pragma once

#include "rtl/Types.h"

#include <algorithm>
#include <cstdint>

enum class TBrushKind : std::uint8_t { bkNone, bkSolid };

/// The pen: how DrawLine strokes a segment.
struct TStrokeBrush {
  TBrushKind Kind = TBrushKind::bkSolid;
  TAlphaColor Color = TAlphaColors::White;
  float Thickness = 1.0F;

  friend bool operator==(const TStrokeBrush &, const TStrokeBrush &) = default;
};

/// The fill brush. Nothing the scene draws fills, but the scene sets it.
struct TBrush {
  TBrushKind Kind = TBrushKind::bkSolid;
  TAlphaColor Color = TAlphaColors::White;

  friend bool operator==(const TBrush &, const TBrush &) = default;
};

/// The width a pen of Thickness is drawn with on a canvas of Width x Height: NaN and
/// negative widths as 0 (a hairline), and none wider than a pen that, on any segment on the
/// canvas, already covers every pixel of it. The bound also keeps QPen below its 32768 limit
/// for canvases up to 8K.
[[nodiscard]] inline float DrawnThickness(float Thickness, int Width, int Height) {
  const float Widest = 2.0F * static_cast<float>(std::max(Width, 0) + std::max(Height, 0)) + 4.0F;
  return Thickness >= 0.0F ? std::min(Thickness, Widest) : 0.0F;
}

/// A 2D canvas of integer size. The pen and fill are plain state that implementations read
/// when they draw; every canvas starts with thickness 1 so that each paint looks the same.
class TCanvas {
public:
  TCanvas() = default;
  TCanvas(const TCanvas &) = delete;
  TCanvas &operator=(const TCanvas &) = delete;
  virtual ~TCanvas() = default;

  [[nodiscard]] virtual int Width() const = 0;
  [[nodiscard]] virtual int Height() const = 0;

  TStrokeBrush &Stroke() { return fStroke; }
  [[nodiscard]] const TStrokeBrush &Stroke() const { return fStroke; }
  TBrush &Fill() { return fFill; }
  [[nodiscard]] const TBrush &Fill() const { return fFill; }

  /// Fills ARect with AColor, replacing what was there (no blending).
  virtual void ClearRect(const TRectF &ARect, TAlphaColor AColor) = 0;
  /// Strokes one straight segment with the current pen at the given opacity.
  virtual void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) = 0;

private:
  TStrokeBrush fStroke;
  TBrush fFill;
};
