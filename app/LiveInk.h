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

/// Owns the overlay over the surface. A client's ink goes when its finished stroke arrives
/// (a freehand action from it, kept or refused), when it cancels, and when the client
/// leaves: unpair, lost connection, closed page.
class TLiveInk {
public:
  explicit TLiveInk(QWidget &Surface);
  TLiveInk(const TLiveInk &) = delete;
  TLiveInk &operator=(const TLiveInk &) = delete;

  /// A client's names for the overlay: LAN clients by their manager, pages by their device.
  [[nodiscard]] static std::string LanClient(const std::string &ManagerIdentifier);
  [[nodiscard]] static std::string WebClient(const QByteArray &DeviceId);

  /// Draws one progress message: rsMalformed when the bytes are not one, rsFull when the cap
  /// left points out (those before it are drawn), else rsApplied.
  TResourceStatus Progress(const std::string &Client, std::span<const std::uint8_t> Bytes);
  /// Called with each scene action's bytes before it is applied: a freehand action ends the
  /// sender's ink, so its kept stroke is what shows.
  void ActionArriving(const std::string &Client, std::span<const std::uint8_t> Action);
  void ClientGone(const std::string &Client);
  /// Drops the ink of pages no longer joined.
  void KeepPages(const std::vector<QByteArray> &JoinedDevices);

  [[nodiscard]] TInkOverlay &Overlay() { return fOverlay; }

private:
  TInkOverlay fOverlay; // a child of the surface, which must outlive this
};
