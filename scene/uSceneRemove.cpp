// SPDX-License-Identifier: GPL-3.0-or-later
// Removing a range of kept actions from the middle of the list.
#include "uScene.h"

#include "rtl/Errors.h"

#include <algorithm>
#include <string>

void TScene::RemoveKept(std::uint32_t First, std::uint32_t Count) {
  const std::uint32_t Kept = ActionCount();
  if (First > Kept || Count > Kept - First)
    throw ERangeError("cannot remove " + std::to_string(Count) + " kept actions from " + std::to_string(First) +
                      " of " + std::to_string(Kept));
  if (Count == 0)
    return;
  // A revision of its own, so a canvas can tell whether it recorded before or after it.
  fRemovalBefore = fRemoval ? fRemoval->At : 0;
  fRemoval = TRemoval{++fRevision, fStamps.back(), 0, First, Count};
  const auto Begin = fKept.begin() + First;
  for (auto Entry = Begin; Entry != Begin + Count; ++Entry)
    fKeptPointCount -= (*Entry)->PointCount;
  fKept.erase(Begin, Begin + Count);
  fStamps.resize(fKept.size());
  // The entries that moved are not what a replay saw at their places: fresh stamps, which
  // keep the stamps non-decreasing, end every unchanged run at First.
  for (std::size_t Index = First; Index < fStamps.size(); ++Index)
    fStamps[Index] = ++fRevision;
  fRemoval->After = fRevision;
}

std::optional<TRemovedItems> TScene::RemovedSince(std::uint64_t Since) const {
  // Nothing was kept between Since and the removal (undone at the end it may be), and no
  // other removal came in between: the list then was a prefix of the one at Since.
  if (!fRemoval || fRemoval->At <= Since || fRemoval->Newest > Since || fRemovalBefore > Since ||
      UnchangedSince(Since) != fRemoval->First)
    return std::nullopt;
  const std::uint32_t Kept = UnchangedSince(fRemoval->After);
  if (Kept <= fRemoval->First)
    return std::nullopt;
  return TRemovedItems{fRemoval->First, fRemoval->Count, Kept};
}
