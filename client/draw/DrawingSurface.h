// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's surface: shows its scene and turns mouse, touch and tablet input
// into strokes through the scene's pen interface.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class TScene;
class TSurfaceCanvas;

class TDrawingSurface final : public QWidget {
public:
  /// Scene must outlive the surface.
  explicit TDrawingSurface(TScene &Scene, QWidget *Parent = nullptr);
  ~TDrawingSurface() override;

  /// Just before a stroke begins in the scene: the pen actions go in first.
  std::function<void()> OnStrokeBegins;
  /// The stroke was kept in the scene as its last action.
  std::function<void()> OnStrokeEnded;
  /// The stroke was dropped (a touch cancelled) after OnStrokeBegins.
  std::function<void()> OnStrokeCancelled;
  [[nodiscard]] bool Drawing() const { return fPenDown; }

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void tabletEvent(QTabletEvent *Event) override;
  bool event(QEvent *Event) override; // touch

private:
  void PenDown(QPointF Position);
  void PenMove(QPointF Position);
  void PenUp(QPointF Position);

  TScene &fScene;
  std::unique_ptr<TSurfaceCanvas> fCanvas; // retained: a growing stroke repaints only its new part
  bool fPenDown = false;
  QPointF fLastPosition; // consecutive equal positions add no point
};
