// SPDX-License-Identifier: GPL-3.0-or-later
// TViewport3D: a painting surface whose paint hands a TCanvas to whoever draws on it.
#pragma once

#include "graphics/Canvas.h"
#include "ui/canvas/SurfaceCanvas.h"

#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>

class TDrawWorkers;
class TRetainedCanvas;

/// Each paint binds the surface's canvas to a painter on the widget, emits Paint with the
/// rectangle to repaint, then unbinds it. Sizes are logical pixels; Qt scales the painter to
/// the screen's device pixels, so lines stay crisp on HiDPI screens. Repaints asked for
/// while one is pending are merged into one. An exception from a slot of Paint or from the
/// canvas's end of paint is reported on one line (ReportHandlerError) and the paint ends.
class TViewport3D final : public QWidget {
  Q_OBJECT

public:
  explicit TViewport3D(QWidget *Parent = nullptr);
  ~TViewport3D() override;

  /// The surface's whole local rectangle.
  [[nodiscard]] TRectF ClipRect() const;
  /// Asks for a repaint of ARect on the next paint.
  void InvalidateRect(const TRectF &ARect);

  /// The canvas kept across paints; a TRetainedCanvas unless replaced. Must not be null.
  [[nodiscard]] TSurfaceCanvas &Canvas() const { return *fCanvas; }
  void SetCanvas(std::unique_ptr<TSurfaceCanvas> Value);

  /// Keeps a second picture, at Size in logical pixels and Ratio device pixels per logical
  /// pixel, up to date beside the one shown while the surface is shown: every change is
  /// drawn into both. A paint at that size then shows it at once, and the two trade places,
  /// so the size left is the one kept. Only for a retained canvas; an empty Size stops it.
  void KeepSpare(QSize Size, qreal Ratio);
  /// The canvas of that picture; null when none is kept.
  [[nodiscard]] const TRetainedCanvas *Spare() const;

signals:
  /// Emitted inside each paint; connect with a direct connection (the canvas is bound only
  /// during the emission). ARect is the part to paint, in logical pixels.
  void Paint(TCanvas &Canvas, const TRectF &ARect);
  /// Emitted when a paint has ended, after the canvas drew.
  void Painted();
  /// Emitted, as Paint is, to bring the spare picture up to date; nothing of it is shown.
  void PaintSpare(TCanvas &Canvas, const TRectF &ARect);
  /// Emitted when a paint of the spare picture has ended.
  void SparePainted();

protected:
  void paintEvent(QPaintEvent *Event) override;

private slots:
  // Called by name from a worker thread, so only Qt's own queue crosses over.
  void PaintSpareSoon();

private:
  void AskCanvasForRepaints();
  void TradeWithSpare();
  void PaintSpareNow();

  std::unique_ptr<TSurfaceCanvas> fCanvas;
  QSize fShownSize; // of fCanvas's last paint
  qreal fShownRatio = 0;
  QImage::Format fSurfaceFormat = QImage::Format_Invalid; // of the backing store, as last painted

  std::unique_ptr<TSurfaceCanvas> fSpare; // a TRetainedCanvas, when kept
  QSize fSpareSize;
  qreal fSpareRatio = 0;
  bool fSparePainted = false; // holds the picture of some paint at its size
  std::shared_ptr<TDrawWorkers> fWorkers; // shared by both canvases, so their draws queue in turn
  QTimer fSpareTimer;
};
