// TViewport3D: a painting surface whose paint event hands a TCanvas to its handler.
#pragma once

#include "Control.h"
#include "ui/canvas/SurfaceCanvas.h"

#include <memory>

/// Each paint binds the surface's canvas to a painter on the widget, calls OnPaint with the
/// rectangle to repaint, then unbinds it. Sizes are logical pixels; Qt scales the painter to
/// the screen's device pixels, so lines stay crisp on HiDPI screens. Repaints asked for
/// while one is pending are merged into one.
class TViewport3D final : public TControl {
public:
  TViewport3D();
  ~TViewport3D() override;

  /// The surface's whole local rectangle.
  [[nodiscard]] TRectF ClipRect() const;
  /// Asks for a repaint of ARect on the next paint.
  void InvalidateRect(const TRectF &ARect);

  /// The canvas kept across paints; a TRetainedCanvas unless replaced. Must not be null.
  [[nodiscard]] TSurfaceCanvas &Canvas() const { return *fCanvas; }
  void SetCanvas(std::unique_ptr<TSurfaceCanvas> Value);

  TPaintEvent OnPaint;

  void SetEvent(std::string_view Name, const TPublishedHandler &Handler) override;

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  std::unique_ptr<TSurfaceCanvas> fCanvas;
};
