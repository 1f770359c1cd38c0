// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveInk.h"

// The overlay is held here and is a child of the surface: this object must go before the
// surface does, or Qt would delete the overlay a second time.
TLiveInk::TLiveInk(QWidget &Surface) : fOverlay(Surface) {}

void TLiveInk::Draw(const std::string &Device, const TInkProgress &Progress) { (void)fOverlay.Add(Device, Progress); }

void TLiveInk::ClientGone(const std::string &Device) { fOverlay.Remove(Device); }
