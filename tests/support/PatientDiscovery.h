// SPDX-License-Identifier: GPL-3.0-or-later
// Discovery in tests on a busy machine.
#pragma once

#include <cstddef>

/// Link.DiscoverAndWait(Options), asked again while fewer than Expected desktops answered.
/// A discovery collects replies for a fixed time, which a stalled machine (a sanitizer
/// build, the other test beside it) can let pass before a reply is read; a user would ask
/// again too. A few tries: the desktop always answers.
template <class TLink, class TOptions>
auto DiscoverPatiently(TLink &Link, const TOptions &Options, std::size_t Expected = 1) {
  auto Desktops = Link.DiscoverAndWait(Options);
  for (int Try = 1; Try < 10 && Desktops.size() < Expected; ++Try)
    Desktops = Link.DiscoverAndWait(Options);
  return Desktops;
}
