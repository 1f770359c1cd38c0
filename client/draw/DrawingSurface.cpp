// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawingSurface.h"

#include "scene/uScene.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <utility>

TDrawingSurface::TDrawingSurface(TScene &Scene, QWidget *Parent)
    : QWidget(Parent), fScene(Scene), fCanvas(std::make_unique<TRetainedCanvas>()) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent); // the render clears every pixel it paints
  setMinimumSize(160, 120);
  setCursor(Qt::CrossCursor);
}

TDrawingSurface::~TDrawingSurface() = default;

void TDrawingSurface::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  fCanvas->BeginPaint(Painter, width(), height());
  const QRect Rect = Event->rect();
  fScene.Render(*fCanvas, {static_cast<float>(Rect.left()), static_cast<float>(Rect.top()),
                           static_cast<float>(Rect.right() + 1), static_cast<float>(Rect.bottom() + 1)});
  fCanvas->EndPaint();
}

float TDrawingSurface::PressureWidth(double Pressure) {
  // The lightest touch still leaves a visible line; full pressure is the chosen width.
  const double Clamped = std::isfinite(Pressure) ? std::clamp(Pressure, 0.0, 1.0) : 1.0;
  return static_cast<float>(0.15 + 0.85 * Clamped);
}

// The scene normalizes against the size of its last render, which is this surface's size:
// the surface is painted before any input can reach it.
void TDrawingSurface::PenDown(QPointF Position, TSource Source, float Width) {
  // A pen that comes down while a finger draws takes over: the finger was the palm.
  if (fPenDown && Source == TSource::tsTablet && fSource == TSource::tsTouch)
    CancelStroke();
  if (fPenDown)
    return;
  if (OnStrokeBegins)
    OnStrokeBegins();
  fPenDown = true;
  fSource = Source;
  AddToScene(fSmoother.Begin({Position.x(), Position.y(), Width}));
}

void TDrawingSurface::PenMove(QPointF Position, float Width) {
  if (!fPenDown)
    return;
  AddToScene(fSmoother.Add({Position.x(), Position.y(), Width}));
}

void TDrawingSurface::PenUp(QPointF Position, float Width) {
  if (!fPenDown)
    return;
  PenMove(Position, Width);
  AddToScene(fSmoother.Finish());
  // A tap is a dot: a quarter-pixel stroke, which every desktop draws as a round dot.
  if (fScene.ActionInProgress().PointCount == 1 && fScene.WidthAdjustment() > 0) {
    const TPointF Only = fScene.ActionInProgress().Points[0];
    const float Fraction = fScene.ActionInProgress().Widths.empty() ? 1.0F : fScene.ActionInProgress().Widths[0];
    AddToScene({{Only.X / fScene.WidthAdjustment() + 0.25, Only.Y / fScene.HeightAdjustment(), Fraction}});
  }
  fPenDown = false;
  fTouchId = -1;
  fScene.EndAction();
  if (OnStrokeEnded)
    OnStrokeEnded();
  update();
}

void TDrawingSurface::CancelStroke() {
  if (!std::exchange(fPenDown, false))
    return;
  fTouchId = -1;
  (void)fSmoother.Finish();
  fScene.CancelAction();
  if (OnStrokeCancelled)
    OnStrokeCancelled();
  update();
}

void TDrawingSurface::AddToScene(const std::vector<TPenSample> &Points) {
  for (const TPenSample &Point : Points) {
    const auto X = static_cast<float>(Point.X);
    const auto Y = static_cast<float>(Point.Y);
    // Only a tablet's pen has pressure: its strokes keep a width for each point.
    const bool Pressure = fSource == TSource::tsTablet;
    if (!fScene.Constructing() && Pressure)
      fScene.BeginNewAction(TSceneActionType::saFreehand, X, Y, Point.Width);
    else if (!fScene.Constructing())
      fScene.BeginNewAction(TSceneActionType::saFreehand, X, Y);
    else if (Pressure)
      fScene.UpdateAction(X, Y, Point.Width);
    else
      fScene.UpdateAction(X, Y);
  }
  if (!Points.empty())
    update();
}

void TDrawingSurface::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton)
    PenDown(Event->position(), TSource::tsMouse);
}

// A mouse moves only a stroke it began, never a pen's or a finger's.
void TDrawingSurface::mouseMoveEvent(QMouseEvent *Event) {
  if ((Event->buttons() & Qt::LeftButton) && fSource == TSource::tsMouse)
    PenMove(Event->position());
}

void TDrawingSurface::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton && fSource == TSource::tsMouse)
    PenUp(Event->position());
}

void TDrawingSurface::tabletEvent(QTabletEvent *Event) {
  // Accepted, so Qt does not also synthesize mouse events for the same pen.
  Event->accept();
  const float Width = PressureWidth(Event->pressure());
  switch (Event->type()) {
  case QEvent::TabletPress:
    if (!std::exchange(fPenOnly, true) && OnPenOnly)
      OnPenOnly();
    PenDown(Event->position(), TSource::tsTablet, Width);
    break;
  case QEvent::TabletMove:
    if (fSource == TSource::tsTablet)
      PenMove(Event->position(), Width);
    break;
  case QEvent::TabletRelease:
    if (fSource == TSource::tsTablet)
      PenUp(Event->position(), Width);
    break;
  default:
    break;
  }
}

// One finger draws, the one that came down first; a second finger, or any finger once a pen
// has drawn, does nothing.
bool TDrawingSurface::TouchEvent(QEvent *Event) {
  auto *Touch = static_cast<QTouchEvent *>(Event);
  Event->accept();
  if (Event->type() == QEvent::TouchCancel) {
    if (fSource == TSource::tsTouch)
      CancelStroke();
    return true;
  }
  for (const QEventPoint &Point : Touch->points()) {
    if (Point.state() == QEventPoint::Pressed && !fPenDown && !fPenOnly) {
      fTouchId = Point.id();
      PenDown(Point.position(), TSource::tsTouch);
    } else if (fPenDown && fSource == TSource::tsTouch && Point.id() == fTouchId) {
      if (Point.state() == QEventPoint::Released)
        PenUp(Point.position());
      else if (Point.state() == QEventPoint::Updated) // a stationary point did not move
        PenMove(Point.position());
    }
  }
  return true;
}

bool TDrawingSurface::event(QEvent *Event) {
  switch (Event->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    return TouchEvent(Event);
  default:
    return QWidget::event(Event);
  }
}
