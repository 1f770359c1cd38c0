// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawingSurface.h"

#include "scene/uScene.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>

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

// The scene normalizes against the size of its last render, which is this surface's size:
// the surface is painted before any input can reach it.
void TDrawingSurface::PenDown(QPointF Position) {
  if (fPenDown)
    return;
  if (OnStrokeBegins)
    OnStrokeBegins();
  fPenDown = true;
  fLastPosition = Position;
  fScene.BeginNewAction(TSceneActionType::saFreehand, static_cast<float>(Position.x()),
                        static_cast<float>(Position.y()));
  update();
}

void TDrawingSurface::PenMove(QPointF Position) {
  if (!fPenDown || Position == fLastPosition)
    return;
  fLastPosition = Position;
  fScene.UpdateAction(static_cast<float>(Position.x()), static_cast<float>(Position.y()));
  update();
}

void TDrawingSurface::PenUp(QPointF Position) {
  if (!fPenDown)
    return;
  PenMove(Position);
  fPenDown = false;
  fScene.EndAction();
  if (OnStrokeEnded)
    OnStrokeEnded();
  update();
}

void TDrawingSurface::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton)
    PenDown(Event->position());
}

void TDrawingSurface::mouseMoveEvent(QMouseEvent *Event) {
  if (Event->buttons() & Qt::LeftButton)
    PenMove(Event->position());
}

void TDrawingSurface::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton)
    PenUp(Event->position());
}

void TDrawingSurface::tabletEvent(QTabletEvent *Event) {
  // Accepted, so Qt does not also synthesize mouse events for the same pen.
  Event->accept();
  switch (Event->type()) {
  case QEvent::TabletPress:
    PenDown(Event->position());
    break;
  case QEvent::TabletMove:
    PenMove(Event->position());
    break;
  case QEvent::TabletRelease:
    PenUp(Event->position());
    break;
  default:
    break;
  }
}

bool TDrawingSurface::event(QEvent *Event) {
  switch (Event->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd: {
    // One finger draws; the first point of the touch is the pen.
    auto *Touch = static_cast<QTouchEvent *>(Event);
    if (Touch->points().isEmpty())
      return true;
    const QPointF Position = Touch->points().first().position();
    if (Event->type() == QEvent::TouchBegin)
      PenDown(Position);
    else if (Event->type() == QEvent::TouchUpdate)
      PenMove(Position);
    else
      PenUp(Position);
    Event->accept();
    return true;
  }
  case QEvent::TouchCancel:
    if (std::exchange(fPenDown, false)) {
      fScene.CancelAction();
      if (OnStrokeCancelled)
        OnStrokeCancelled();
    }
    update();
    return true;
  default:
    return QWidget::event(Event);
  }
}
