// SPDX-License-Identifier: GPL-3.0-or-later
#include "MissingStrokes.h"

#include <map>
#include <span>
#include <tuple>

namespace {

// A stroke as a whole board tells it: its points on the grid, its widths in 255ths.
TSceneAction AsTold(const TSceneAction &Stroke) {
  // Runs the stroke through the board's own encoder and decoder, so it is rounded just as a told
  // board's strokes were and can be compared exactly. If it does not come back as a single action,
  // the stroke is used as it is.
  const auto Message = EncodeBoardView(0, std::span(&Stroke, 1), {false});
  const auto Told = DecodeView(Message);
  const auto *Board = Told ? std::get_if<TBoardPicture>(&*Told) : nullptr;
  return Board && Board->Actions.size() == 1 ? Board->Actions.front() : Stroke;
}

// The pen's colour and width are not part of the comparison, only the freehand's own points and
// widths.
bool SameStroke(const TSceneAction &A, const TSceneAction &B) { return A.Points == B.Points && A.Widths == B.Widths; }

using TKey = std::tuple<std::size_t, float, float>; // its count and first point: few share one

TKey KeyOf(const TSceneAction &Stroke) {
  // The empty case keeps Points[0] from being read on a stroke without points.
  return Stroke.Points.empty() ? TKey{0, 0.0F, 0.0F} : TKey{Stroke.Points.size(), Stroke.Points[0].X, Stroke.Points[0].Y};
}

// Keeps those of Strokes that Board holds (Held) or lacks (not Held).
std::vector<TStrokeGroup> Sort(std::vector<TStrokeGroup> Strokes, const TBoardPicture &Board, bool Held) {
  // Holds pointers into Board.Actions, which must stay unchanged while this runs. It is a multimap
  // because different strokes, and equal ones, can share a key.
  std::multimap<TKey, const TSceneAction *> OnBoard;
  for (const TSceneAction &Action : Board.Actions)
    if (Action.Action == TSceneActionType::saFreehand)
      OnBoard.emplace(KeyOf(Action), &Action);
  std::erase_if(Strokes, [&](const TStrokeGroup &Stroke) {
    // A group must not be empty: its last action is taken as the freehand.
    const TSceneAction Told = AsTold(Stroke.back());
    const auto [First, Last] = OnBoard.equal_range(KeyOf(Told));
    auto Found = First;
    while (Found != Last && !SameStroke(*Found->second, Told))
      ++Found;
    if (Found == Last)
      return Held;
    // A matched board stroke is used up. With two equal strokes here and one on the board, the
    // first finds it and the second finds nothing, so one counts as held and one as missing.
    OnBoard.erase(Found);
    return !Held;
  });
  return Strokes;
}

} // namespace

std::vector<TStrokeGroup> StrokesOf(const TScene &Own) {
  std::vector<TStrokeGroup> Strokes;
  // The pen for strokes that come before any colour or width action: white, width 1. Later pen
  // actions replace these and hold for the strokes after them.
  TSceneAction Pen{TSceneActionType::saStrokeColor, TAlphaColors::White, {}, 0};
  TSceneAction Width{TSceneActionType::saPenWidth, 1, {}, 0};
  for (const TSceneAction &Action : Own.Actions())
    if (Action.Action == TSceneActionType::saStrokeColor)
      Pen = Action;
    else if (Action.Action == TSceneActionType::saPenWidth)
      Width = Action;
    else if (Action.Action == TSceneActionType::saFreehand)
      Strokes.push_back({Pen, Width, Action});
  return Strokes;
}

std::vector<TStrokeGroup> MissingFrom(std::vector<TStrokeGroup> Strokes, const TBoardPicture &Board) {
  return Sort(std::move(Strokes), Board, false);
}

std::vector<TStrokeGroup> HeldBy(std::vector<TStrokeGroup> Strokes, const TBoardPicture &Board) {
  return Sort(std::move(Strokes), Board, true);
}
