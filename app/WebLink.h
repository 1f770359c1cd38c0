// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing page's link for the QR code, and the addresses it may name.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

/// http://ADDRESS:PORT/#TOKEN (https:// when Secure): the token in the fragment, which no
/// request, log, proxy or referrer ever carries.
[[nodiscard]] QString WebPageLink(const QString &Address, std::uint16_t Port, const QString &Token, bool Secure = false);

/// This host's LAN IPv4 addresses, the one on the default route first.
[[nodiscard]] QStringList WebPageAddresses();
