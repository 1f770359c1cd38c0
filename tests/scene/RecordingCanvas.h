// SPDX-License-Identifier: GPL-3.0-or-later
// A TCanvas that records what is drawn on it, with the pen in force for every line.
#pragma once

#include "graphics/Canvas.h"

#include <vector>

struct RecordedClear {
  TRectF Rect;
  TAlphaColor Color;
};

struct RecordedLine {
  TPointF From;
  TPointF To;
  float Opacity;
  TStrokeBrush Pen;
};

class RecordingCanvas final : public TCanvas {
public:
  RecordingCanvas(int Width, int Height) : fWidth(Width), fHeight(Height) {}

  [[nodiscard]] int Width() const override { return fWidth; }
  [[nodiscard]] int Height() const override { return fHeight; }
  void Resize(int Width, int Height);

  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override;
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override;

  std::vector<RecordedClear> Clears;
  std::vector<RecordedLine> Lines;

private:
  int fWidth;
  int fHeight;
};
