// SPDX-License-Identifier: GPL-3.0-or-later
// The action list, its background colour, and the pen interface that builds actions.
#include "uScene.h"

#include "rtl/Errors.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Runs Grow, which sizes an array for Length elements, turning an allocation failure into the
// runtime's out-of-memory error; the array is then left as it was.
template <typename TGrow> void Growing(std::size_t Length, const TGrow &Grow) {
  try {
    Grow();
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("out of memory growing an array to " + std::to_string(Length) + " elements");
  }
}

template <typename T> void SetLength(std::vector<T> &Array, std::size_t Length) {
  Growing(Length, [&] { Array.resize(Length); });
}

template <typename T> void Reserve(std::vector<T> &Array, std::size_t Capacity) {
  Growing(Capacity, [&] { Array.reserve(Capacity); });
}

} // namespace

TScene::TScene() {
  fOnAction = nullptr;
  Clear();
}

TScene::~TScene() = default;

void TScene::Clear() {
  // Only the pointers go: an entry another thread still reads lives on with it.
  if (fKept.capacity() > cActionGranularity) {
    std::vector<TKeptAction>().swap(fKept); // releases the room beyond, not just the entries
    std::vector<std::uint64_t>().swap(fStamps);
  }
  fKept.clear();
  fStamps.clear();
  Reserve(fKept, cActionGranularity);
  Reserve(fStamps, cActionGranularity);
  fKeptPointCount = 0;
  fConstructing = false;
  ++fInkChanges;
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
    if (!fKept.empty()) {
      fKeptPointCount -= fKept.back()->PointCount;
      fKept.pop_back();
      fStamps.pop_back();
    }
    break;
  default:
    KeepAction(NewAction);
    if (fOnAction)
      fOnAction(*fKept.back());
    return;
  }
  if (fOnAction)
    fOnAction(NewAction);
}

void TScene::KeepAction(const TSceneAction &NewAction) {
  if (NewAction.PointCount > NewAction.Points.size())
    throw ERangeError("scene action claims " + std::to_string(NewAction.PointCount) +
                      " points but holds " + std::to_string(NewAction.Points.size()));

  if (fKept.size() == fKept.capacity()) {
    // By half, so a long drawing moves its pointers a few times, not once per step.
    const std::size_t Grown = fKept.capacity() + std::max<std::size_t>(fKept.capacity() / 2, cActionGranularity);
    const std::size_t Capacity = (Grown + cActionGranularity - 1) / cActionGranularity * cActionGranularity;
    Reserve(fKept, Capacity);
    Reserve(fStamps, Capacity);
  }
  // Within the room reserved above: neither push throws.
  fKept.push_back(Entry(NewAction));
  fStamps.push_back(++fRevision);
  fKeptPointCount += NewAction.PointCount;
}

TKeptAction TScene::Entry(const TSceneAction &Action) {
  try {
    auto Made = std::make_shared<TSceneAction>();
    Made->Action = Action.Action;
    Made->Data = Action.Data;
    Made->PointCount = Action.PointCount;
    Made->Points.assign(Action.Points.begin(), Action.Points.begin() + Action.PointCount);
    // Widths belong to a stroke with one for each of its points; anything else is dropped.
    if (Action.Action == TSceneActionType::saFreehand && Action.Widths.size() == Action.PointCount)
      Made->Widths = Action.Widths;
    return Made;
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory("out of memory keeping a stroke of " + std::to_string(Action.PointCount) + " points");
  }
}

std::uint32_t TScene::UnchangedSince(std::uint64_t Since) const {
  return static_cast<std::uint32_t>(std::upper_bound(fStamps.begin(), fStamps.end(), Since) - fStamps.begin());
}

void TScene::BeginNewAction(TSceneActionType ActionType, float X, float Y) {
  if (fConstructing)
    return;
  fConstructing = true;
  ++fInkChanges;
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
  ++fInkChanges;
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
  ++fInkChanges;
  AddAction(fActionInProgress);
}

void TScene::CancelAction() {
  SetLength(fActionInProgress.Points, cPointsGranularity);
  fActionInProgress.PointCount = 0;
  fActionInProgress.Widths.clear();
  fConstructing = false;
  ++fInkChanges;
}

std::vector<TSceneAction> TScene::Snapshot() const {
  std::vector<TSceneAction> Result;
  Result.reserve(fKept.size() + 1);
  if (fClearColor != TAlphaColors::Green)
    Result.push_back({TSceneActionType::saBackColor, fClearColor, {}, 0});
  const auto Kept = Actions();
  Result.insert(Result.end(), Kept.begin(), Kept.end());
  return Result;
}
