// SPDX-License-Identifier: GPL-3.0-or-later
// TFrameRepaint: repaints a top-level widget whole when its window's frame comes back.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

/// On Wayland the client draws its window's decoration, and Qt makes it anew at the first
/// paint after the compositor has taken the window out of full screen. With it comes a buffer
/// of a new size that holds none of the old picture, while the widget keeps its size: Qt
/// Widgets then paints only what is dirty into it (a button under the pointer, a drawing that
/// arrives), flushes the rest as it is, and an update of the window alone skips its opaque
/// children. The compositor showed a black or blank window with a bar of holes, and until
/// something painted, no decoration. This repaints the window and every child in it when the
/// compositor reports that full screen ended, and at an expose where the frame's margins
/// changed. Elsewhere the window manager draws the frame and the buffer keeps its picture, so
/// it only watches on Wayland.
class TFrameRepaint final : public QObject {
public:
  /// Watches Window, a top-level widget, which owns this object.
  explicit TFrameRepaint(QWidget &Window);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void RepaintAll();

  QWidget &fWindow;
  QPointer<QWindow> fWatched; // the window's native window, once it has one
  QMargins fMargins;          // the frame's margins at the last expose
};
