// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
// Redraws one line on standard error by returning to its start with "\r", and ends it with a
// newline on destruction if anything was drawn.
constexpr int cBarWidth = 40;
}

TProgressBar::TProgressBar(std::size_t Total, bool Enabled)
    : fTotal(Total), fShown(Enabled && Total > 1 && isatty(STDERR_FILENO) == 1) {}

TProgressBar::~TProgressBar() {
  if (fShown && fLastPercent >= 0)
    std::fputc('\n', stderr);
}

void TProgressBar::Update(std::size_t Done) {
  if (!fShown)
    return;
  // No division by zero: fShown implies a total above 1. For 1 of 3 this gives 33, and 33 * 40 /
  // 100 fills 13 cells.
  const int Percent = static_cast<int>(Done * 100 / fTotal);
  if (Percent == fLastPercent) // redraw only when the figure changes
    return;
  fLastPercent = Percent;
  const int Filled = Percent * cBarWidth / 100;
  std::fprintf(stderr, "\r[%s%s] %3d%% %zu/%zu", std::string(static_cast<std::size_t>(Filled), '#').c_str(),
               std::string(static_cast<std::size_t>(cBarWidth - Filled), ' ').c_str(), Percent, Done, fTotal);
  std::fflush(stderr);
}
