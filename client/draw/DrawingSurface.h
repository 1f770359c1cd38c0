// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's surface: shows its scene and turns mouse, touch and tablet input
// into smooth strokes through the scene's pen interface, a tablet pen's with its pressure.
#pragma once

#include "StrokeSmoother.h"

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
  /// A tablet's pen came down for the first time since fingers were allowed: they no longer draw.
  std::function<void()> OnPenOnly;
  [[nodiscard]] bool Drawing() const { return fPenDown; }
  /// Once a tablet pen has drawn, touches do not: a resting palm draws nothing.
  [[nodiscard]] bool PenOnly() const { return fPenOnly; }
  void SetPenOnly(bool Value) { fPenOnly = Value; }

  /// The stroke's width as a fraction of the pen's at a tablet's pressure.
  [[nodiscard]] static float PressureWidth(double Pressure);

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void tabletEvent(QTabletEvent *Event) override;
  bool event(QEvent *Event) override; // touch

private:
  enum class TSource { tsMouse, tsTouch, tsTablet };

  /// Width: a tablet pen's pressure as a width fraction; a mouse or a finger draws at the
  /// pen's (only a tablet's strokes keep their widths).
  void PenDown(QPointF Position, TSource Source, float Width = 1.0F);
  void PenMove(QPointF Position, float Width = 1.0F);
  void PenUp(QPointF Position, float Width = 1.0F);
  void CancelStroke();
  void AddToScene(const std::vector<TPenSample> &Points);
  bool TouchEvent(QEvent *Event);

  TScene &fScene;
  std::unique_ptr<TSurfaceCanvas> fCanvas; // retained: a growing stroke repaints only its new part
  TStrokeSmoother fSmoother;
  bool fPenDown = false;
  bool fPenOnly = false;
  TSource fSource = TSource::tsMouse;
  int fTouchId = -1; // the finger that draws; others never move the stroke
};
