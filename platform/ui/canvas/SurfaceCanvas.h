// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas a painting surface keeps across its paints.
#pragma once

#include "graphics/Canvas.h"

#include <functional>

class QPainter;

/// A canvas that lives as long as its surface and is bound to the surface's painter for the
/// length of one paint. BeginPaint resets the pen and fill to their defaults (thickness 1),
/// so every paint starts alike; EndPaint must come before the painter is released.
class TSurfaceCanvas : public TCanvas {
public:
  /// Painter is active on the surface; Width and Height are its size in logical pixels.
  virtual void BeginPaint(QPainter &Painter, int Width, int Height) = 0;
  virtual void EndPaint() = 0;
  /// A canvas that finishes a picture after its paint ended (on another thread) calls
  /// Request, from any thread, when the surface should paint again to show it.
  virtual void SetRepaintRequest(std::function<void()> Request) { (void)Request; }

protected:
  void ResetBrushes() {
    Stroke() = TStrokeBrush{};
    Fill() = TBrush{};
  }
};
