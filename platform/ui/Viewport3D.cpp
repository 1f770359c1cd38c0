// SPDX-License-Identifier: GPL-3.0-or-later
// Paint delivery of the painting surface: bind the canvas, emit Paint, unbind.
#include "Viewport3D.h"

#include "HandlerErrors.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <stdexcept>
#include <string>

// The retained canvas keeps the picture between paints, so a new stroke or an undo costs
// about a frame however large the drawing grows; its pixels are those of a full replay.
TViewport3D::TViewport3D(QWidget *Parent) : QWidget(Parent), fCanvas(std::make_unique<TRetainedCanvas>()) {
  // Every paint clears all it is handed, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  AskCanvasForRepaints();
}

// The canvas asks from a worker thread; only a queued call of the slot crosses over. A
// recording in parts goes on from a zero timer, so input waiting is handled between the
// parts, through one pixel, so no part costs a copy of the whole surface to the screen.
void TViewport3D::AskCanvasForRepaints() {
  fCanvas->SetRepaintRequest([this] { QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection); });
  fCanvas->SetRecordRequest([this] { QTimer::singleShot(15, this, [this] { update(QRect(0, 0, 1, 1)); }); });
}

TViewport3D::~TViewport3D() = default;

TRectF TViewport3D::ClipRect() const {
  return {0, 0, static_cast<float>(width()), static_cast<float>(height())};
}

void TViewport3D::InvalidateRect(const TRectF &ARect) {
  const QRectF Rect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  update(Rect.toAlignedRect());
}

void TViewport3D::SetCanvas(std::unique_ptr<TSurfaceCanvas> Value) {
  if (!Value)
    throw std::invalid_argument("TViewport3D::SetCanvas: null canvas");
  fCanvas = std::move(Value);
  AskCanvasForRepaints();
  update();
}

void TViewport3D::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  const QRect Dirty = Event->rect();
  const TRectF ARect{static_cast<float>(Dirty.left()), static_cast<float>(Dirty.top()),
                     static_cast<float>(Dirty.left() + Dirty.width()),
                     static_cast<float>(Dirty.top() + Dirty.height())};
  const std::string Where = objectName().toStdString() + ".Paint";
  fCanvas->BeginPaint(Painter, width(), height());
  CallReported(Where, [&] { emit Paint(*fCanvas, ARect); });
  // The end of a paint draws the retained cache and may throw (out of memory); it runs
  // here, not in a destructor, so the error is reported like any other and the canvas
  // lets go of the painter either way.
  CallReported(Where, [&] { fCanvas->EndPaint(); });
  emit Painted();
}
