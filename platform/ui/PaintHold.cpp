// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PaintHold.h"

#include <QWidget>

#include <chrono>

namespace {

// Turns the surface's updates off until the window reaches the awaited size or a single-shot timer
// fires; both ways end in Release.
constexpr std::chrono::milliseconds cTimeout{1000};

} // namespace

TPaintHold::TPaintHold(QWidget &Window, QWidget &Surface) : QObject(&Window), fWindow(Window), fSurface(Surface) {
  fTimeout.setSingleShot(true);
  connect(&fTimeout, &QTimer::timeout, this, &TPaintHold::Release);
}

void TPaintHold::Until(const QSize &Size) {
  if (fWindow.size() == Size)
    return;
  fSize = Size;
  fSurface.setUpdatesEnabled(false);
  fTimeout.start(cTimeout);
}

void TPaintHold::WindowResized() {
  // An invalid fSize means no hold is on, so ordinary resizes pass without a release.
  if (fSize.isValid() && fWindow.size() == fSize)
    Release();
}

void TPaintHold::Release() {
  fSize = QSize();
  fTimeout.stop();
  fSurface.setUpdatesEnabled(true); // and repaints it
}
