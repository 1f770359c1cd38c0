// SPDX-License-Identifier: GPL-3.0-or-later
// TLiveInk: the desktop's strokes in progress on the screen, one per device, as the board
// tells them; never part of the drawing.
#pragma once

#include "ink/InkProgress.h"
#include "ui/ink/InkOverlay.h"

#include <string>

class QWidget;

/// Owns the overlay over the surface. Devices are named as on the board (TBoard::LanDevice,
/// TBoard::WebDevice); the board decides what a device's stroke in progress holds.
class TLiveInk {
public:
  explicit TLiveInk(QWidget &Surface);
  TLiveInk(const TLiveInk &) = delete;
  TLiveInk &operator=(const TLiveInk &) = delete;

  /// Draws the points the board took for Device's stroke in progress.
  void Draw(const std::string &Device, const TInkProgress &Progress);
  /// Device's stroke in progress is over.
  void ClientGone(const std::string &Device);

  [[nodiscard]] TInkOverlay &Overlay() { return fOverlay; }

private:
  TInkOverlay fOverlay; // a child of the surface, which must outlive this
};
