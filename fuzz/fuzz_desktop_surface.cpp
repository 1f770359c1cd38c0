// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text as a "DesktopSurface" value: a client takes only sizes and ratios it can
// letterbox to, and what it takes it could have been sent.
#include "link/DesktopLink.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const auto Surface = TDesktopSurface::Parse(std::string(reinterpret_cast<const char *>(Data), Size));
  if (!Surface)
    return 0;
  if (Surface->Width < 1 || Surface->Height < 1 || !std::isfinite(Surface->Aspect()) || !(Surface->Aspect() > 0))
    __builtin_trap();
  return 0;
}
