// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLog.h"

#include <algorithm>
#include <stdexcept>

void TCommandLog::Begin() {
  if (fKeepRest) {
    fPrevious = std::max(fCount, fPrevious);
    fKeepRest = false;
  } else {
    // A list that shrank to a quarter gives its memory back, so a cleared drawing of a
    // million points does not keep 24 MB; not under a reader.
    TCommandList &Commands = *fCommands;
    if (!fLent && fCount < Commands.size() / 4 && Commands.size() > 4096) {
      Commands.Shorten(std::max<std::size_t>(fCount, 1024));
      Commands.Trim();
    }
    fPrevious = fCount;
  }
  fCount = 0;
  fCommon = 0;
  fDiverged = false;
}

void TCommandLog::ResumeAt(std::size_t Count) {
  if (fCount != 0 || fDiverged || Count > fPrevious)
    throw std::logic_error("TCommandLog::ResumeAt: not at the start of a paint, or past the last one");
  fCount = Count;
}

void TCommandLog::Rollback() {
  if (fCount == 0)
    fCount = fPrevious;
}

std::size_t TCommandLog::CommonPrefix() const {
  return fDiverged ? fCommon : std::min(fCount, fPrevious);
}

void TCommandLog::Diverge(const TCanvasCommand &Command) {
  if (!fDiverged) {
    fDiverged = true;
    fCommon = fCount;
  }
  Own();
  if (fCount < fCommands->size())
    (*fCommands)[fCount] = Command;
  else
    fCommands->push_back(Command);
  ++fCount;
}

void TCommandLog::Own() {
  // Past what the readers read, with room left, the commands do not move: no copy.
  if (!fLent || (fCount >= fLentCount && fCount < fCommands->capacity()))
    return;
  // The readers keep the old list; it is copied once, into a list of its own reservation.
  const std::size_t Kept = std::max(fCount, fPrevious);
  fCommands = std::make_shared<TCommandList>(std::span<const TCanvasCommand>(fCommands->data(), Kept));
  fLent = false;
  fLentCount = 0;
}
