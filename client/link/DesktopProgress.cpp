// SPDX-License-Identifier: GPL-3.0-or-later
// The link's sending of a stroke in progress.
#include "link/DesktopLink.h"

#include "ink/InkProgress.h"
#include "tether/TetheringAppProfile.h"

TSendResult TDesktopLink::SendProgress(const TInkProgress &Progress) {
  if (!fConnected)
    return {};
  if (!Progress.Widths.empty())
    SettleInk();
  if (!fDrawsWidths && !Progress.Widths.empty()) {
    TInkProgress Plain = Progress;
    Plain.Widths.clear();
    TMemoryStream Bytes(EncodeInkProgress(Plain));
    return fProfile->SendStream(fConnected->Profile, cSceneProgressHint, Bytes);
  }
  TMemoryStream Bytes(EncodeInkProgress(Progress));
  return fProfile->SendStream(fConnected->Profile, cSceneProgressHint, Bytes);
}
