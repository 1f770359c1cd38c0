// SPDX-License-Identifier: GPL-3.0-or-later
#include "PainterCanvas.h"

#include "SegmentClip.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Pixels a round-capped antialiased segment can touch beyond half its width.
constexpr double cAntialiasMargin = 2.0;

QColor ToQColor(TAlphaColor Color) { return QColor::fromRgba(Color); } // both are 0xAARRGGBB

} // namespace

TPainterCanvas::TPainterCanvas(QPainter &Painter, int Width, int Height) {
  BeginPaint(Painter, Width, Height);
}

// Resets the cached pen and opacity along with the painter, because a new painter may hold any
// pen: clearing fPenApplied makes the first DrawLine set one, and the cached 1.0 matches the
// setOpacity call below.
void TPainterCanvas::BeginPaint(QPainter &Painter, int Width, int Height) {
  fPainter = &Painter;
  fWidth = Width;
  fHeight = Height;
  fPenApplied = false;
  fAppliedOpacity = 1.0F;
  ResetBrushes();
  fPainter->setRenderHint(QPainter::Antialiasing, true);
  fPainter->setBrush(Qt::NoBrush);
  fPainter->setOpacity(1.0);
}

// Only lets go of the pointer; no drawing may follow until BeginPaint binds a painter again.
void TPainterCanvas::EndPaint() { fPainter = nullptr; }

// Source mode replaces the pixels, alpha included, instead of blending over them. The save and
// restore leave the painter's pen as fAppliedPen records it.
void TPainterCanvas::ClearRect(const TRectF &ARect, TAlphaColor AColor) {
  fPainter->save();
  fPainter->setRenderHint(QPainter::Antialiasing, false);
  fPainter->setCompositionMode(QPainter::CompositionMode_Source);
  fPainter->fillRect(QRectF(ARect.Left, ARect.Top, ARect.Width(), ARect.Height()), ToQColor(AColor));
  fPainter->restore();
}

void TPainterCanvas::ApplyPen(float AOpacity) {
  const TStrokeBrush &Wanted = Stroke();
  if (!fPenApplied || !(Wanted == fAppliedPen)) {
    const float Thickness = DrawnThickness(Wanted.Thickness, fWidth, fHeight);
    QPen Pen(ToQColor(Wanted.Color), Thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    fPainter->setPen(Pen);
    fAppliedPen = Wanted;
    fPenApplied = true;
  }
  if (AOpacity != fAppliedOpacity) {
    // NaN is turned into 0 first, since clamp would pass it through; 1.5 becomes 1.
    fPainter->setOpacity(std::clamp(std::isnan(AOpacity) ? 0.0F : AOpacity, 0.0F, 1.0F));
    fAppliedOpacity = AOpacity;
  }
}

void TPainterCanvas::DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) {
  if (Stroke().Kind == TBrushKind::bkNone)
    return;
  if (!std::isfinite(APt1.X) || !std::isfinite(APt1.Y) || !std::isfinite(APt2.X) ||
      !std::isfinite(APt2.Y))
    return;
  // Must come before Reach is worked out, which reads the width from the painter's pen.
  ApplyPen(AOpacity);

  // Where the segment can still colour a pixel: the canvas grown by half the pen and the
  // antialiasing fringe. Only segments reaching beyond it are clipped, so ordinary strokes
  // go to QPainter untouched.
  const double Reach = fPainter->pen().widthF() / 2.0 + cAntialiasMargin;
  // With a pen 10 wide on an 800 by 600 canvas, Reach is 7 and the region runs from -7 to 807
  // across and -7 to 607 down.
  const double Left = -Reach;
  const double Top = -Reach;
  const double Right = fWidth + Reach;
  const double Bottom = fHeight + Reach;
  const auto Outside = [&](const TPointF &P) {
    return P.X < Left || P.X > Right || P.Y < Top || P.Y > Bottom;
  };
  if (!Outside(APt1) && !Outside(APt2)) {
    fPainter->drawLine(QPointF(APt1.X, APt1.Y), QPointF(APt2.X, APt2.Y));
    return;
  }
  // Ends outside do not rule out a crossing, so the clip decides. A cut end lies Reach off the
  // canvas, which keeps its round cap out of sight.
  TSegment Segment{APt1.X, APt1.Y, APt2.X, APt2.Y};
  if (!ClipSegment(Segment, Left, Top, Right, Bottom))
    return;
  fPainter->drawLine(QPointF(Segment.X1, Segment.Y1), QPointF(Segment.X2, Segment.Y2));
}
