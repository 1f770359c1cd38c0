// SPDX-License-Identifier: GPL-3.0-or-later
// TCanvas over a QPainter: antialiased, round caps, and safe against outside values that
// would hang or crash the raster engine.
#pragma once

#include "SurfaceCanvas.h"

#include <limits>

class QPainter;

/// Paints through a QPainter that is active on any paint device (a widget in its paint
/// event, a QImage). Width and Height are the device's size in logical pixels.
///
/// Points and pen widths come from the network, so DrawLine makes bad values harmless
/// without touching the caller's data: segments with a NaN or infinite coordinate are
/// skipped; segments reaching far outside the canvas are clipped to the region where they
/// can still colour a pixel; pen widths are clamped to what can matter on this canvas.
class TPainterCanvas final : public TSurfaceCanvas {
public:
  /// Unbound: BeginPaint binds it to a painter.
  TPainterCanvas() = default;
  /// Bound at once, for one-off paints such as onto a QImage.
  TPainterCanvas(QPainter &Painter, int Width, int Height);

  void BeginPaint(QPainter &Painter, int Width, int Height) override;
  void EndPaint() override;

  [[nodiscard]] int Width() const override { return fWidth; }
  [[nodiscard]] int Height() const override { return fHeight; }

  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override;
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override;

  /// The widest pen this canvas draws: wider pens cover the same pixels for any segment
  /// that lies on the canvas.
  [[nodiscard]] float MaxThickness() const {
    return DrawnThickness(std::numeric_limits<float>::infinity(), fWidth, fHeight);
  }

private:
  void ApplyPen(float AOpacity);

  QPainter *fPainter = nullptr; // bound for one paint, not owned
  int fWidth = 0;
  int fHeight = 0;
  bool fPenApplied = false;
  TStrokeBrush fAppliedPen; // what the painter holds, to skip redundant setPen calls
  float fAppliedOpacity = 1.0F;
};
