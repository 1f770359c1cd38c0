// SPDX-License-Identifier: GPL-3.0-or-later
// The scene as a list of items other threads may replay: pieces of shared entries, so a new
// list shares every piece before the first change with the last.
#include "uScene.h"

#include <algorithm>

namespace {

constexpr std::uint32_t cPieceItems = 1024;

} // namespace

class TScene::TItems final : public TItemList {
public:
  using TPiece = std::vector<TKeptAction>;

  std::vector<std::shared_ptr<const TPiece>> Pieces; // of cPieceItems each but the last
  std::uint32_t Kept = 0;
  TKeptAction InProgress; // drawn after the kept ones, when one is being built

  [[nodiscard]] const TSceneAction &At(std::uint32_t Index) const {
    return Index < Kept ? *(*Pieces[Index / cPieceItems])[Index % cPieceItems] : *InProgress;
  }
  [[nodiscard]] std::uint32_t Count() const override { return Kept + (InProgress ? 1 : 0); }
  [[nodiscard]] const void *Identity(std::uint32_t Index) const override { return &At(Index); }
  void Replay(TCanvas &Canvas, std::uint32_t Index) const override { ReplayAction(Canvas, At(Index)); }
  [[nodiscard]] TRectF Area(std::uint32_t Index, TStrokeBrush &Pen, int Width, int Height) const override {
    return ActionArea(At(Index), Pen, Width, Height);
  }
  // Pieces shared with the other list hold the same items: only the first that is not is
  // looked into, item by item.
  [[nodiscard]] std::uint32_t Common(const TItemList &Other) const override {
    const auto *Scene = dynamic_cast<const TItems *>(&Other);
    if (Scene == nullptr)
      return TItemList::Common(Other);
    const std::uint32_t Most = std::min(Count(), Scene->Count());
    std::uint32_t Same = 0;
    for (std::size_t Piece = 0; Piece < std::min(Pieces.size(), Scene->Pieces.size()) &&
                                Pieces[Piece] == Scene->Pieces[Piece] && Pieces[Piece]->size() == cPieceItems;
         ++Piece)
      Same += cPieceItems;
    while (Same < Most && &At(Same) == &Scene->At(Same))
      ++Same;
    return std::min(Same, Most);
  }
  [[nodiscard]] std::uint32_t Segments(std::uint32_t Index, const TStrokeBrush &Pen, int Width,
                                       int Height) const override {
    return ActionSegments(At(Index), Pen, Width, Height);
  }
};

std::shared_ptr<const TItemList> TScene::Items() {
  const std::uint32_t Count = ActionCount();
  if (fItems && fItemsRevision == fRevision && fItems->Kept == Count && fItemsInkChanges == fInkChanges)
    return fItems;
  auto Made = std::make_shared<TItems>();
  // Whole pieces of entries kept since the last list was made stay shared with it.
  const std::uint32_t Same = fItems ? std::min(UnchangedSince(fItemsRevision), fItems->Kept) / cPieceItems : 0;
  Made->Pieces.reserve((Count + cPieceItems - 1) / cPieceItems);
  if (fItems)
    Made->Pieces.assign(fItems->Pieces.begin(), fItems->Pieces.begin() + Same);
  for (std::uint32_t First = Same * cPieceItems; First < Count; First += cPieceItems)
    Made->Pieces.push_back(std::make_shared<const TItems::TPiece>(fKept.begin() + First,
                                                                  fKept.begin() + std::min(First + cPieceItems, Count)));
  Made->Kept = Count;
  // Its own copy: the scene goes on growing the one it builds.
  if (fConstructing && fActionInProgress.PointCount > 0)
    Made->InProgress = Entry(fActionInProgress);
  fItems = Made;
  fItemsRevision = fRevision;
  fItemsInkChanges = fInkChanges;
  return Made;
}
