// SPDX-License-Identifier: GPL-3.0-or-later
// Strokes in progress: decoding, the cap's word to the sender, and when ink goes.
#include "LiveInk.h"

#include <algorithm>

namespace {

const std::string cLanPrefix = "lan:";
const std::string cWebPrefix = "web:";

constexpr std::uint8_t cFreehandKind = 1; // a kind's low byte decides it; the rest is dropped

} // namespace

// The overlay is held here and is a child of the surface: this object must go before the
// surface does, or Qt would delete the overlay a second time.
TLiveInk::TLiveInk(QWidget &Surface) : fOverlay(Surface) {}

std::string TLiveInk::LanClient(const std::string &ManagerIdentifier) { return cLanPrefix + ManagerIdentifier; }

std::string TLiveInk::WebClient(const QByteArray &DeviceId) { return cWebPrefix + DeviceId.toHex().toStdString(); }

TResourceStatus TLiveInk::Progress(const std::string &Client, std::span<const std::uint8_t> Bytes) {
  const auto Message = DecodeInkProgress(Bytes);
  if (!Message)
    return TResourceStatus::rsMalformed;
  return fOverlay.Add(Client, *Message) == 0 ? TResourceStatus::rsApplied : TResourceStatus::rsFull;
}

void TLiveInk::ActionArriving(const std::string &Client, std::span<const std::uint8_t> Action) {
  if (!Action.empty() && Action[0] == cFreehandKind)
    fOverlay.Remove(Client);
}

void TLiveInk::ClientGone(const std::string &Client) { fOverlay.Remove(Client); }

void TLiveInk::KeepPages(const std::vector<QByteArray> &JoinedDevices) {
  fOverlay.RemoveUnless([&](const std::string &Key) {
    return !Key.starts_with(cWebPrefix) ||
           std::any_of(JoinedDevices.begin(), JoinedDevices.end(), [&](const QByteArray &Id) { return WebClient(Id) == Key; });
  });
}
