// SPDX-License-Identifier: GPL-3.0-or-later
// TLiveInk: the desktop's strokes in progress, one per client, from the LAN link's
// "SceneProgress" resources and the page's "progress" messages; never part of the drawing.
#pragma once

#include "tether/TetherTypes.h"
#include "ui/ink/InkOverlay.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class QWidget;

/// Owns the overlay over the surface. Clients are named as on the board (TBoard::LanDevice,
/// TBoard::WebDevice). A client's ink goes when it cancels and when the board says its
/// stroke in progress is over (its finished stroke arrived, or it left).
class TLiveInk {
public:
  explicit TLiveInk(QWidget &Surface);
  TLiveInk(const TLiveInk &) = delete;
  TLiveInk &operator=(const TLiveInk &) = delete;

  /// Draws one progress message: rsMalformed when the bytes are not one, rsFull when the cap
  /// left points out (those before it are drawn), else rsApplied.
  TResourceStatus Progress(const std::string &Client, std::span<const std::uint8_t> Bytes);
  void ClientGone(const std::string &Client);
  /// Drops the ink of pages no longer joined.
  void KeepPages(const std::vector<QByteArray> &JoinedDevices);

  [[nodiscard]] TInkOverlay &Overlay() { return fOverlay; }

private:
  TInkOverlay fOverlay; // a child of the surface, which must outlive this
};
