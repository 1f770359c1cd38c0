// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between what the wire carries and what the layer's callers see. Internal to
// the tethering layer.
#pragma once

#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

class QHostAddress;

/// A remote manager as its greeting or discovery reply from Address describes it.
[[nodiscard]] TTetheringManagerInfo ManagerInfoOf(const TetherProtocol::TWireIdentity &Identity, const QString &Address);

[[nodiscard]] inline QByteArray BytesOf(std::span<const std::uint8_t> Bytes) {
  return QByteArray(reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size()));
}

/// The first N bytes of Bytes, zero-padded.
template <std::size_t N> [[nodiscard]] std::array<std::uint8_t, N> ArrayOf(const QByteArray &Bytes) {
  std::array<std::uint8_t, N> Out{};
  std::copy_n(Bytes.constData(), std::min<std::size_t>(N, static_cast<std::size_t>(Bytes.size())), reinterpret_cast<char *>(Out.data()));
  return Out;
}

/// An IPv4-mapped address as plain IPv4, so that one host counts as one source.
[[nodiscard]] QString Ipv4Text(const QHostAddress &Address);
