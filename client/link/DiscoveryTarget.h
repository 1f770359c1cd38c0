// SPDX-License-Identifier: GPL-3.0-or-later
// Turns an address a person typed, "HOST" or "HOST:PORT", into a discovery target.
#pragma once

#include "tether/TetherTypes.h"

#include <cstdint>
#include <optional>
#include <string>

enum class TTargetProblem : std::uint8_t {
  tpNone,
  tpBadPort,    ///< the part after the last colon is not a port from 1 to 65535
  tpUnresolved, ///< the host has no IPv4 address
};

struct TResolvedTarget {
  std::optional<TDiscoveryTarget> Target;
  TTargetProblem Problem = TTargetProblem::tpNone;
  std::string Message; ///< what went wrong, for a person; empty when Target is set
};

/// HOST is an IPv4 address or a host name (looked up, which may block); PORT, the desktop's
/// discovery port, defaults to DefaultPort.
[[nodiscard]] TResolvedTarget ResolveDiscoveryTarget(const std::string &Text, std::uint16_t DefaultPort);
