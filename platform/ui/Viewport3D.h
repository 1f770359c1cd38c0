// SPDX-License-Identifier: GPL-3.0-or-later
// TViewport3D: a painting surface whose paint hands a TCanvas to whoever draws on it.
#pragma once

#include "graphics/Canvas.h"
#include "ui/canvas/SurfaceCanvas.h"

#include <QWidget>

#include <memory>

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

signals:
  /// Emitted inside each paint; connect with a direct connection (the canvas is bound only
  /// during the emission). ARect is the part to paint, in logical pixels.
  void Paint(TCanvas &Canvas, const TRectF &ARect);
  /// Emitted when a paint has ended, after the canvas drew.
  void Painted();

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  void AskCanvasForRepaints();

  std::unique_ptr<TSurfaceCanvas> fCanvas;
};
