// Paint delivery of the painting surface: bind the canvas, call OnPaint, unbind.
#include "Viewport3D.h"

#include "HandlerErrors.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPaintEvent>
#include <QPainter>

#include <stdexcept>

// The retained canvas keeps the picture between paints, so a new stroke or an undo costs
// about a frame however large the drawing grows; its pixels are those of a full replay.
TViewport3D::TViewport3D() : fCanvas(std::make_unique<TRetainedCanvas>()) {}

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
  update();
}

void TViewport3D::SetEvent(std::string_view Name, const TPublishedHandler &Handler) {
  if (Name == "OnPaint")
    AssignEvent(OnPaint, Name, Handler);
  else
    TControl::SetEvent(Name, Handler);
}

void TViewport3D::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  // The canvas must let go of the painter before it ends, whatever the handler does.
  struct TPaintBinding {
    TSurfaceCanvas &Canvas;
    TPaintBinding(TSurfaceCanvas &ACanvas, QPainter &APainter, int AWidth, int AHeight)
        : Canvas(ACanvas) {
      Canvas.BeginPaint(APainter, AWidth, AHeight);
    }
    ~TPaintBinding() { Canvas.EndPaint(); }
    TPaintBinding(const TPaintBinding &) = delete;
    TPaintBinding &operator=(const TPaintBinding &) = delete;
  } Binding(*fCanvas, Painter, width(), height());
  const QRect Dirty = Event->rect();
  const TRectF ARect{static_cast<float>(Dirty.left()), static_cast<float>(Dirty.top()),
                     static_cast<float>(Dirty.left() + Dirty.width()),
                     static_cast<float>(Dirty.top() + Dirty.height())};
  CallEvent(OnPaint, *this, "OnPaint", *this, *fCanvas, ARect);
}
