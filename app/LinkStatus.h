// SPDX-License-Identifier: GPL-3.0-or-later
// What the bar says about where the desktop can be reached and whether anyone is connected.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The facts the bar's text is made of.
struct TLinkFacts {
  std::string Name;                   ///< the name clients hear
  std::vector<std::string> Addresses; ///< IPv4 addresses a client can type
  std::uint16_t DiscoveryPort = 0;    ///< the ports the desktop listens on (wanted ones when not bound)
  std::uint16_t TcpPort = 0;
  bool Listening = false; ///< both ports bound
  std::size_t Devices = 0; ///< paired client managers
  std::string StoreProblem; ///< why the admitted devices cannot be kept, if they cannot
};

/// One line for the bar, e.g. "Studio Desk · 192.168.1.20 · waiting for a device". When the
/// ports could not be bound it says so in plain words instead. A store that cannot be
/// written is named at the end: every device admitted now must enter a code again next run.
[[nodiscard]] QString LinkStatusText(const TLinkFacts &Facts);

/// The addresses of this host that clients on a LAN can reach: IPv4, up, not loopback.
/// ListenAddress narrows them to itself when it is not the wildcard.
[[nodiscard]] std::vector<std::string> ReachableAddresses(const std::string &ListenAddress);
