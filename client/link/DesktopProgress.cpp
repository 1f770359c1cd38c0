// SPDX-License-Identifier: GPL-3.0-or-later
// The link's sending of a stroke in progress.
#include "link/DesktopLink.h"

#include "ink/InkProgress.h"
#include "tether/TetheringAppProfile.h"

// Returns a default result when no desktop is connected. When WidthsWelcome() is false, a copy
// without widths goes through this method again; its empty Widths end the recursion.
TSendResult TDesktopLink::SendProgress(const TInkProgress &Progress) {
  if (!fConnected)
    return {};
  if (!Progress.Widths.empty() && !WidthsWelcome()) {
    TInkProgress Plain = Progress;
    Plain.Widths.clear();
    return SendProgress(Plain);
  }
  TMemoryStream Bytes(EncodeInkProgress(Progress));
  return fProfile->SendStream(fConnected->Profile, cSceneProgressHint, Bytes);
}
