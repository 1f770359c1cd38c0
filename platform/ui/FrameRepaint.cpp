// SPDX-License-Identifier: GPL-3.0-or-later
// The native window's state changes and exposes, watched for the frame's return.
#include "FrameRepaint.h"


#include <QGuiApplication>
#include <QWindowStateChangeEvent>
#include <QWidget>
#include <QWindow>

TFrameRepaint::TFrameRepaint(QWidget &Window) : QObject(&Window), fWindow(Window) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    fWindow.installEventFilter(this);
}

// Updates only mark what to paint: the paint comes later, with the decoration and into the
// new buffer.
bool TFrameRepaint::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == &fWindow) {
    // The native window exists once the widget is shown; it may be made anew later.
    if (Event->type() == QEvent::Show && fWindow.windowHandle() != fWatched) {
      if (fWatched)
        fWatched->removeEventFilter(this);
      fWatched = fWindow.windowHandle();
      if (fWatched) {
        fWatched->installEventFilter(this);
        fMargins = fWatched->frameMargins();
      }
    }
  } else if (Watched == fWatched) {
    if (Event->type() == QEvent::WindowStateChange) {
      // Sent to the native window when the compositor's state reaches it.
      const auto *Change = static_cast<QWindowStateChangeEvent *>(Event);
      if ((Change->oldState() & Qt::WindowFullScreen) && !(fWatched->windowStates() & Qt::WindowFullScreen))
        RepaintAll();
    } else if (Event->type() == QEvent::Expose) {
      if (const QMargins Margins = fWatched->frameMargins(); Margins != fMargins) {
        fMargins = Margins;
        RepaintAll();
      }
    }
  }
  return QObject::eventFilter(Watched, Event);
}

void TFrameRepaint::RepaintAll() {
  fWindow.update();
  for (QWidget *Child : fWindow.findChildren<QWidget *>())
    if (Child->isVisible() && Child->window() == &fWindow) // not the panels it owns
      Child->update();
}
