// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLog.h"

#include <algorithm>
#include <stdexcept>

void TCommandLog::Begin() {
  // A list that shrank to a quarter gives its memory back, so a cleared drawing of a
  // million points does not keep 24 MB.
  if (fCount < fCommands.size() / 4 && fCommands.capacity() > 4096)
    fCommands.resize(std::max<std::size_t>(fCount, 1024));
  if (fCommands.capacity() > 2 * fCommands.size() + 4096)
    fCommands.shrink_to_fit();
  fPrevious = fCount;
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
  if (fCount < fCommands.size())
    fCommands[fCount] = Command;
  else
    fCommands.push_back(Command);
  ++fCount;
}
