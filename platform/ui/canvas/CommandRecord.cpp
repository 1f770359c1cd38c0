// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandRecord.h"

#include <algorithm>

std::span<const TCanvasCommand> TCommandRecord::Skip(const TCanvasCommand &Command) {
  if (fGap != 0 || fPosition == fCommands->size())
    return {};
  const auto Later = std::find(fCommands->begin() + fPosition + 1, fCommands->end(), Command);
  if (Later == fCommands->end())
    return {};
  fGapStart = fGapAt = fPosition;
  fGap = static_cast<std::size_t>(Later - fCommands->begin()) - fPosition;
  return Physical().subspan(fPosition, fGap);
}

void TCommandRecord::Pass(std::size_t Count) {
  const std::size_t At = Compared();
  if (At != fPosition) {
    if (fLent && fPosition < fLentCount)
      Own();
    std::copy_n(fCommands->data() + At, Count, fCommands->data() + fPosition); // down, in order
    fGapAt += Count;
  }
  fPosition += Count;
}

void TCommandRecord::Truncate(std::size_t Count) {
  if (fGap != 0) {
    // The skipped run and what follows it go; Count is where the commands moved down end.
    Count = std::min(Count, fGapAt);
    fGap = 0;
    fGapAt = 0;
  }
  fPosition = std::min(fPosition, Count);
  if (Count >= fCommands->size())
    return;
  if (fLent && Count < fLentCount) {
    // The readers keep the old list; the record goes on in a copy of what it keeps.
    fCommands = std::make_shared<TCommandList>(std::span<const TCanvasCommand>(fCommands->data(), Count));
    Reclaim();
    return;
  }
  // A list cut to a quarter gives its memory back, so a cleared drawing of a million points
  // does not keep 24 MB; not under a reader.
  const bool GiveBack = !fLent && Count < fCommands->size() / 4 && fCommands->size() > 4096;
  fCommands->Shorten(Count);
  if (GiveBack)
    fCommands->Trim();
}

void TCommandRecord::Own() {
  fCommands = std::make_shared<TCommandList>(Physical());
  Reclaim();
}
