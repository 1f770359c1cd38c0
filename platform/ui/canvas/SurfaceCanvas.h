// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas a painting surface keeps across its paints.
#pragma once

#include "graphics/Canvas.h"

class QPainter;

/// A canvas that lives as long as its surface and is bound to the surface's painter for the
/// length of one paint. BeginPaint resets the pen and fill to their defaults (thickness 1),
/// so every paint starts alike; EndPaint must come before the painter is released.
class TSurfaceCanvas : public TCanvas {
public:
  /// Painter is active on the surface; Width and Height are its size in logical pixels.
  virtual void BeginPaint(QPainter &Painter, int Width, int Height) = 0;
  virtual void EndPaint() = 0;

protected:
  void ResetBrushes() {
    Stroke() = TStrokeBrush{};
    Fill() = TBrush{};
  }
};
