// SPDX-License-Identifier: GPL-3.0-or-later
// What a program posing as other hosts needs to reach the desktop: its documented ports and
// fresh ids for the managers and devices it plays.
#pragma once

#include "tether/Protocol.h"

#include <QUuid>

#include <cstdint>
#include <cstring>

namespace DesktopPeer {

inline constexpr std::uint16_t cDiscoveryPort = 47800;
inline constexpr std::uint16_t cTcpPort = 47801;
inline constexpr std::uint16_t cWebPort = 47802;

inline TetherProtocol::TWireId NewId() {
  TetherProtocol::TWireId Id{};
  const auto Uuid = QUuid::createUuid().toRfc4122();
  std::memcpy(Id.data(), Uuid.constData(), Id.size());
  return Id;
}

} // namespace DesktopPeer
