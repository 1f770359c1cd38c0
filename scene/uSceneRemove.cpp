// SPDX-License-Identifier: GPL-3.0-or-later
// Removing a range of kept actions from the middle of the list.
#include "uScene.h"

#include "rtl/Errors.h"

#include <string>

void TScene::RemoveKept(std::uint32_t First, std::uint32_t Count) {
  const std::uint32_t Kept = ActionCount();
  if (First > Kept || Count > Kept - First)
    throw ERangeError("cannot remove " + std::to_string(Count) + " kept actions from " + std::to_string(First) +
                      " of " + std::to_string(Kept));
  if (Count == 0)
    return;
  const auto Begin = fKept.begin() + First;
  for (auto Entry = Begin; Entry != Begin + Count; ++Entry)
    fKeptPointCount -= (*Entry)->PointCount;
  fKept.erase(Begin, Begin + Count);
  fStamps.resize(fKept.size());
  // The entries that moved are not what a replay saw at their places: fresh stamps, which
  // keep the stamps non-decreasing, end every unchanged run at First.
  for (std::size_t Index = First; Index < fStamps.size(); ++Index)
    fStamps[Index] = ++fRevision;
}
