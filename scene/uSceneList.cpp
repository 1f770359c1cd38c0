// SPDX-License-Identifier: GPL-3.0-or-later
// The action list, its background colour, and the pen interface that builds actions.
#include "uScene.h"

#include "rtl/Errors.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Grows a growable array to at least Length, turning an allocation failure into the
// runtime's out-of-memory error; on failure the array is left as it was.
template <typename T> void SetLength(std::vector<T> &Array, std::size_t Length) {
  try {
    Array.resize(Length);
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("out of memory growing an array to " + std::to_string(Length) +
                       " elements");
  }
}

} // namespace

TScene::TScene() {
  fOnAction = nullptr;
  Clear();
}

TScene::~TScene() = default;

void TScene::Clear() {
  if (fActions.size() > cActionGranularity) {
    fActions.resize(cActionGranularity);
    fActions.shrink_to_fit(); // release the storage of the entries beyond, not just the entries
    fStamps.resize(cActionGranularity);
    fStamps.shrink_to_fit();
  } else {
    SetLength(fActions, cActionGranularity);
    SetLength(fStamps, cActionGranularity);
  }
  fActionCount = 0;
  fKeptPointCount = 0;
  fConstructing = false;
  fClearColor = TAlphaColors::Green;
}

void TScene::AddAction(const TSceneAction &NewAction) {
  switch (NewAction.Action) {
  case TSceneActionType::saBackColor:
    fClearColor = static_cast<TAlphaColor>(NewAction.Data);
    break;
  case TSceneActionType::saClear:
    Clear();
    break;
  case TSceneActionType::saUndo:
    if (fActionCount > 0) {
      --fActionCount;
      fKeptPointCount -= fActions[fActionCount].PointCount;
    }
    break;
  default:
    KeepAction(NewAction);
    if (fOnAction)
      fOnAction(fActions[fActionCount - 1]);
    return;
  }
  if (fOnAction)
    fOnAction(NewAction);
}

void TScene::KeepAction(const TSceneAction &NewAction) {
  if (NewAction.PointCount > NewAction.Points.size())
    throw ERangeError("scene action claims " + std::to_string(NewAction.PointCount) +
                      " points but holds " + std::to_string(NewAction.Points.size()));

  // Growing moves every entry; a NewAction that is itself an entry must be copied first.
  const std::less<const TSceneAction *> Before;
  const bool Aliased = !fActions.empty() && !Before(&NewAction, fActions.data()) &&
                       Before(&NewAction, fActions.data() + fActions.size());
  if (Aliased) {
    const TSceneAction Copy = NewAction;
    KeepAction(Copy);
    return;
  }

  if (fActions.size() <= fActionCount)
    SetLength(fActions, fActions.size() + cActionGranularity);
  if (fStamps.size() < fActions.size())
    SetLength(fStamps, fActions.size());
  TSceneAction &Entry = fActions[fActionCount];
  try {
    // Reuses the stale entry's buffer where it is large enough.
    Entry.Points.assign(NewAction.Points.begin(), NewAction.Points.begin() + NewAction.PointCount);
    // Widths belong to a stroke with one for each of its points; anything else is dropped.
    if (NewAction.Action == TSceneActionType::saFreehand && NewAction.Widths.size() == NewAction.PointCount)
      Entry.Widths = NewAction.Widths;
    else
      Entry.Widths.clear();
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("out of memory keeping a stroke of " +
                       std::to_string(NewAction.PointCount) + " points");
  }
  Entry.Action = NewAction.Action;
  Entry.Data = NewAction.Data;
  Entry.PointCount = NewAction.PointCount;
  fStamps[fActionCount] = ++fRevision;
  ++fActionCount;
  fKeptPointCount += Entry.PointCount;
}

std::uint32_t TScene::UnchangedSince(std::uint64_t Since) const {
  const auto Kept = fStamps.begin() + fActionCount;
  return static_cast<std::uint32_t>(std::upper_bound(fStamps.begin(), Kept, Since) - fStamps.begin());
}

void TScene::BeginNewAction(TSceneActionType ActionType, float X, float Y) {
  if (fConstructing)
    return;
  fConstructing = true;
  fActionInProgress.Action = ActionType;
  SetLength(fActionInProgress.Points, cPointsGranularity);
  fActionInProgress.PointCount = 0;
  fActionInProgress.Widths.clear();
  UpdateAction(X, Y);
}

void TScene::BeginNewAction(TSceneActionType ActionType, float X, float Y, float Width) {
  if (fConstructing)
    return;
  BeginNewAction(ActionType, X, Y);
  fActionInProgress.Widths.assign(1, Width);
}

void TScene::UpdateAction(float X, float Y) {
  if (!fConstructing)
    return;
  auto &Points = fActionInProgress.Points;
  if (Points.size() <= fActionInProgress.PointCount)
    SetLength(Points, Points.size() + cPointsGranularity);
  // Before the first render both factors are 0 and every point is (0, 0).
  Points[fActionInProgress.PointCount] = {X * fWidthAdjustment, Y * fHeightAdjustment};
  ++fActionInProgress.PointCount;
  // A stroke that has widths keeps one for each point: a plain point has the pen's.
  if (!fActionInProgress.Widths.empty())
    fActionInProgress.Widths.push_back(1.0F);
}

void TScene::UpdateAction(float X, float Y, float Width) {
  if (!fConstructing)
    return;
  // The points before the first with a width had the pen's.
  fActionInProgress.Widths.resize(fActionInProgress.PointCount, 1.0F);
  UpdateAction(X, Y);
  fActionInProgress.Widths.back() = Width;
}

void TScene::EndAction() {
  if (!fConstructing)
    return;
  fConstructing = false;
  AddAction(fActionInProgress);
}

void TScene::CancelAction() {
  SetLength(fActionInProgress.Points, cPointsGranularity);
  fActionInProgress.PointCount = 0;
  fActionInProgress.Widths.clear();
  fConstructing = false;
}

std::vector<TSceneAction> TScene::Snapshot() const {
  std::vector<TSceneAction> Result;
  Result.reserve(fActionCount + 1);
  if (fClearColor != TAlphaColors::Green)
    Result.push_back({TSceneActionType::saBackColor, fClearColor, {}, 0});
  const auto Kept = Actions();
  Result.insert(Result.end(), Kept.begin(), Kept.end());
  return Result;
}
