// SPDX-License-Identifier: GPL-3.0-or-later
#include "StrokesInFlight.h"

#include <algorithm>
#include <iterator>

namespace {

// Keeps a queue of sent strokes and takes each out once the desktop's word settles it. Add queues
// a group under a number that Answered later uses to mark the stroke or, when refused, drop it.
// Told and Whole have no number to go by, so they recognise a stroke by the points of its
// freehand, the last action of its group, which therefore must not be empty. Whatever is still
// queued is what Shown returns.
bool SamePoints(const TSceneAction &A, const TSceneAction &B) {
  // The size checks come before std::equal, which would otherwise read past the end of a vector
  // shorter than its PointCount.
  return A.PointCount == B.PointCount && A.Points.size() >= A.PointCount && B.Points.size() >= B.PointCount &&
         std::equal(A.Points.begin(), A.Points.begin() + A.PointCount, B.Points.begin(),
                    [](const TPointF &P, const TPointF &Q) { return P.X == Q.X && P.Y == Q.Y; });
}

// A stroke as a whole board carries it: its points on the view's grid.
TSceneAction OnGrid(const TSceneAction &Stroke) {
  // Encoding and decoding a board of this one stroke gives the same rounding as a real board, so
  // exact float comparison works afterwards.
  const auto Packed = EncodeBoardView(0, std::span(&Stroke, 1), {});
  const auto Board = DecodeView(Packed);
  const auto *Picture = Board ? std::get_if<TBoardPicture>(&*Board) : nullptr;
  return Picture != nullptr && Picture->Actions.size() == 1 ? Picture->Actions.front() : Stroke;
}

} // namespace

std::uint64_t TStrokesInFlight::Add(std::vector<TSceneAction> Group) {
  fStrokes.push_back({fNext, std::move(Group), false});
  // Returns the number just stored, then moves on, so no two strokes of this object share one,
  // even after Clear.
  return fNext++;
}

void TStrokesInFlight::Answered(std::uint64_t Stroke, bool Applied) {
  const auto Found = std::find_if(fStrokes.begin(), fStrokes.end(), [&](const TStroke &It) { return It.Number == Stroke; });
  // Told, Whole or Clear may have taken the stroke out before its answer came.
  if (Found == fStrokes.end())
    return;
  if (Applied)
    Found->Answered = true;
  else
    fStrokes.erase(Found);
}

void TStrokesInFlight::Told(const TSceneAction &Kept) {
  // Compares the points as they were sent, without OnGrid, and drops only the oldest match: a
  // stroke drawn twice needs telling twice.
  const auto Found = std::find_if(fStrokes.begin(), fStrokes.end(),
                                  [&](const TStroke &It) { return SamePoints(It.Group.back(), Kept); });
  if (Found != fStrokes.end())
    fStrokes.erase(Found);
}

void TStrokesInFlight::Whole(const TBoardPicture &Board) {
  // Must come first: answered strokes go whether or not the board holds them, so one that was
  // cleared away does not linger. Only unanswered ones are looked up below.
  std::erase_if(fStrokes, [](const TStroke &It) { return It.Answered; });
  if (fStrokes.empty())
    return;
  // Points into Board.Actions. Mine is read by the same index, so it needs an entry for each
  // action.
  std::vector<const TSceneAction *> Own;
  for (std::size_t Index = 0; Index < Board.Actions.size(); ++Index)
    if (Board.Mine[Index] && Board.Actions[Index].Action == TSceneActionType::saFreehand)
      Own.push_back(&Board.Actions[Index]);
  std::erase_if(fStrokes, [&](const TStroke &It) {
    const TSceneAction Packed = OnGrid(It.Group.back());
    return std::any_of(Own.begin(), Own.end(), [&](const TSceneAction *Kept) { return SamePoints(*Kept, Packed); });
  });
}

std::vector<TSceneAction> TStrokesInFlight::Shown() const {
  std::vector<TSceneAction> Shown;
  for (const TStroke &It : fStrokes)
    Shown.insert(Shown.end(), It.Group.begin(), It.Group.end());
  return Shown;
}
