// SPDX-License-Identifier: GPL-3.0-or-later
// A device's name as the desktop shows it on the banner and in the "Connect…" panel: the name
// comes from the network, so it is cleaned and cut first.
#pragma once

#include <QString>

/// Characters of a device's name shown at most; a longer one is cut and ends in "…".
inline constexpr int cShownNameLength = 40;

/// Name without control, line-separator and format characters (bidirectional overrides and
/// isolates, direction marks, invisible ones; the joiners that emoji and some scripts need are
/// kept), its white space collapsed to single spaces, and cut to cShownNameLength characters
/// (whole graphemes, so no character is split). Empty when nothing printable is left.
[[nodiscard]] QString ShownDeviceName(const QString &Name);
