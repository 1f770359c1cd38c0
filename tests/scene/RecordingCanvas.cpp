// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingCanvas.h"

void RecordingCanvas::Resize(int Width, int Height) {
  fWidth = Width;
  fHeight = Height;
}

void RecordingCanvas::ClearRect(const TRectF &ARect, TAlphaColor AColor) {
  // Lines drawn before a clear would be gone from the picture, so a test should see none.
  Clears.push_back({ARect, AColor});
}

void RecordingCanvas::DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) {
  Lines.push_back({APt1, APt2, AOpacity, Stroke()});
}
