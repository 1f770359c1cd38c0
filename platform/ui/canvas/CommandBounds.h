// SPDX-License-Identifier: GPL-3.0-or-later
// Which device pixels a run of canvas commands can change.
#pragma once

#include "CanvasCommand.h"

#include <QRect>

#include <algorithm>

#include <span>

/// Walks commands in order, carrying the pen from one run to the next, and bounds the pixels
/// each run can colour: a segment's box grown by half its pen and the antialiasing fringe,
/// a clear's rectangle. Bounds err on the large side; they never miss a pixel.
class TCommandBounds {
public:
  /// Pen is the pen before the first run; Dpr maps logical to device pixels; Image limits
  /// every bound.
  TCommandBounds(const TStrokeBrush &Pen, double Dpr, const QRect &Image);

  /// The device pixels Commands can change, advancing the pen past them.
  QRect Of(std::span<const TCanvasCommand> Commands);

  /// Whether a line drawn with a pen of Thickness may colour a device pixel of Rect, by the
  /// same reckoning as Of.
  [[nodiscard]] static bool MayTouch(const TCanvasCommand &Line, float Thickness, double Dpr, const QRect &Rect);

  /// Replays Commands onto Canvas, passing over the lines that cannot colour a device pixel of
  /// Rect; Canvas's painter is clipped to Rect, so the pixels are those of a full replay.
  static void ReplayWithin(std::span<const TCanvasCommand> Commands, TCanvas &Canvas, double Dpr, const QRect &Rect);

  /// A quicker MayTouch for many lines drawn with one pen: it errs by a device pixel more.
  class TTouchTest {
  public:
    TTouchTest(float Thickness, double Dpr, const QRect &Rect);
    [[nodiscard]] bool MayTouch(const TCanvasCommand &Line) const {
      // Written so that a NaN end says yes, as MayTouch does.
      return !(std::min(Line.F(0), Line.F(2)) > fRight || std::max(Line.F(0), Line.F(2)) < fLeft ||
               std::min(Line.F(1), Line.F(3)) > fBottom || std::max(Line.F(1), Line.F(3)) < fTop);
    }

  private:
    float fLeft, fTop, fRight, fBottom; // logical, grown by the pen's reach
  };

private:
  double fThickness;
  double fDpr;
  QRect fImage;
};
