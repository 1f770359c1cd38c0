// SPDX-License-Identifier: GPL-3.0-or-later
// Strokes in progress: decoding, the cap's word to the sender, and the pages' ink that goes.
#include "LiveInk.h"

#include "board/Board.h"

#include <algorithm>

// The overlay is held here and is a child of the surface: this object must go before the
// surface does, or Qt would delete the overlay a second time.
TLiveInk::TLiveInk(QWidget &Surface) : fOverlay(Surface) {}

TResourceStatus TLiveInk::Progress(const std::string &Client, std::span<const std::uint8_t> Bytes) {
  const auto Message = DecodeInkProgress(Bytes);
  if (!Message)
    return TResourceStatus::rsMalformed;
  return fOverlay.Add(Client, *Message) == 0 ? TResourceStatus::rsApplied : TResourceStatus::rsFull;
}

void TLiveInk::ClientGone(const std::string &Client) { fOverlay.Remove(Client); }

void TLiveInk::KeepPages(const std::vector<QByteArray> &JoinedDevices) {
  fOverlay.RemoveUnless([&](const std::string &Key) {
    return !TBoard::IsWebDevice(Key) || std::any_of(JoinedDevices.begin(), JoinedDevices.end(),
                                                    [&](const QByteArray &Id) { return TBoard::WebDevice(Id) == Key; });
  });
}
