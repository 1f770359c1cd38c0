// SPDX-License-Identifier: GPL-3.0-or-later
// Paint delivery of the painting surface: bind the canvas, emit Paint, unbind.
#include "Viewport3D.h"

#include "HandlerErrors.h"
#include "ui/canvas/DrawWorkers.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <stdexcept>
#include <string>

// The retained canvas keeps the picture between paints, so a new stroke or an undo costs
// about a frame however large the drawing grows; its pixels are those of a full replay.
TViewport3D::TViewport3D(QWidget *Parent)
    : QWidget(Parent), fCanvas(std::make_unique<TRetainedCanvas>()), fWorkers(std::make_shared<TDrawWorkers>()) {
  // Every paint clears all it is handed, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  static_cast<TRetainedCanvas &>(*fCanvas).SetWorkers(fWorkers);
  fSpareTimer.setSingleShot(true);
  connect(&fSpareTimer, &QTimer::timeout, this, &TViewport3D::PaintSpareNow);
  AskCanvasForRepaints();
}

// The canvas asks from a worker thread; only a queued call of the slot crosses over.
void TViewport3D::AskCanvasForRepaints() {
  fCanvas->SetRepaintRequest([this] { QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection); });
  if (fSpare)
    fSpare->SetRepaintRequest([this] { QMetaObject::invokeMethod(this, "PaintSpareSoon", Qt::QueuedConnection); });
}

TViewport3D::~TViewport3D() {
  // A draw finishing on a worker calls its request under the canvas's lock: once these
  // return, none is under way that could reach this surface.
  for (TSurfaceCanvas *Canvas : {fCanvas.get(), fSpare.get()})
    if (Canvas != nullptr)
      Canvas->SetRepaintRequest({});
}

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
  fShownSize = QSize();
  // The spare is of the canvas it trades places with: a new one starts anew, if any.
  fSpare.reset();
  KeepSpare(fSpareSize, fSpareRatio);
  AskCanvasForRepaints();
  update();
}

void TViewport3D::KeepSpare(QSize Size, qreal Ratio) {
  if (Size.isEmpty() || dynamic_cast<TRetainedCanvas *>(fCanvas.get()) == nullptr) {
    fSpare.reset();
    fSpareTimer.stop();
    return;
  }
  if (Size == fSpareSize && Ratio == fSpareRatio && fSpare)
    return;
  if (!fSpare) {
    auto Spare = std::make_unique<TRetainedCanvas>();
    Spare->SetWorkers(fWorkers);
    fSpare = std::move(Spare);
    AskCanvasForRepaints();
  }
  fSpareSize = Size;
  fSpareRatio = Ratio;
  fSparePainted = false;
  fSpareTimer.start(0);
}

const TRetainedCanvas *TViewport3D::Spare() const { return static_cast<const TRetainedCanvas *>(fSpare.get()); }

// A paint at the spare's size shows the spare's picture, already drawn, and the picture of
// the size left becomes the spare: full screen and back each find theirs.
void TViewport3D::TradeWithSpare() {
  const QSize Size = size();
  const qreal Ratio = devicePixelRatioF();
  if (!fSpare || !fSparePainted || Size != fSpareSize || Ratio != fSpareRatio ||
      (Size == fShownSize && Ratio == fShownRatio))
    return;
  std::swap(fCanvas, fSpare);
  fSpareSize = fShownSize;
  fSpareRatio = fShownRatio;
  fSparePainted = fShownSize.isValid();
  AskCanvasForRepaints();
}

void TViewport3D::PaintSpareSoon() { fSpareTimer.start(0); }

// The spare's paint goes onto one pixel of the surface's format: the canvas then keeps its
// picture as for the surface, and showing it costs nothing. While its draw runs on the workers
// it waits for the draw's repaint request: nobody sees its stand-in, and drawing over it would
// copy the frame the draw shares on this thread, while draws begun and cancelled as a drawing
// streams in held hundreds of MB at 4K.
void TViewport3D::PaintSpareNow() {
  if (!fSpare || !isVisible() || fSurfaceFormat == QImage::Format_Invalid || fSpareSize.isEmpty() ||
      (fSpareSize == fShownSize && fSpareRatio == fShownRatio) || Spare()->Drawing())
    return;
  QImage Pixel(1, 1, fSurfaceFormat);
  Pixel.setDevicePixelRatio(fSpareRatio);
  QPainter Painter(&Pixel);
  const TRectF All{0, 0, static_cast<float>(fSpareSize.width()), static_cast<float>(fSpareSize.height())};
  const std::string Where = objectName().toStdString() + ".PaintSpare";
  fSpare->BeginPaint(Painter, fSpareSize.width(), fSpareSize.height());
  CallReported(Where, [&] { emit PaintSpare(*fSpare, All); });
  CallReported(Where, [&] { fSpare->EndPaint(); });
  fSparePainted = true;
  emit SparePainted();
}

void TViewport3D::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  const QRect Dirty = Event->rect();
  const TRectF ARect{static_cast<float>(Dirty.left()), static_cast<float>(Dirty.top()),
                     static_cast<float>(Dirty.left() + Dirty.width()),
                     static_cast<float>(Dirty.top() + Dirty.height())};
  const std::string Where = objectName().toStdString() + ".Paint";
  if (const QPaintDevice *Device = Painter.paintEngine()->paintDevice(); Device->devType() == QInternal::Image)
    fSurfaceFormat = static_cast<const QImage *>(Device)->format();
  TradeWithSpare();
  fCanvas->BeginPaint(Painter, width(), height());
  CallReported(Where, [&] { emit Paint(*fCanvas, ARect); });
  // The end of a paint draws the retained cache and may throw (out of memory); it runs
  // here, not in a destructor, so the error is reported like any other and the canvas
  // lets go of the painter either way.
  CallReported(Where, [&] { fCanvas->EndPaint(); });
  fShownSize = size();
  fShownRatio = devicePixelRatioF();
  if (fSpare)
    fSpareTimer.start(0); // what this paint drew, the spare draws next, after waiting input
  emit Painted();
}
