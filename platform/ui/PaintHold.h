// SPDX-License-Identifier: GPL-3.0-or-later
// TPaintHold: a surface paints once, at the size its window settles at, not at every size
// the window passes through on its way (a toggle of full screen shows or hides a bar before
// the window manager applies the new state, and every size is a full replay of the drawing).
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

/// Holds Surface's paints while Window is on its way to a size; lets them go once it is
/// there, or after a second when it never gets there (a window manager that refuses full
/// screen, or gives another size).
class TPaintHold final : public QObject {
  Q_OBJECT

public:
  TPaintHold(QWidget &Window, QWidget &Surface);
  /// The window is going to Size: nothing is painted until it is there.
  void Until(const QSize &Size);
  /// Call from the window's resize event, after the layout gave the surface its size.
  void WindowResized();

private:
  void Release();

  QWidget &fWindow;
  QWidget &fSurface;
  QSize fSize; // while holding: the window size it settles at
  QTimer fTimeout;
};
