// SPDX-License-Identifier: GPL-3.0-or-later
// TStrokesInFlight: this client's strokes sent to a desktop that tells it the board, shown
// over the board until the desktop's word on them: told of as kept (then on the board), in
// a whole board the desktop told, or refused. An applied answer alone says nothing of where
// the stroke is: the desktop may tell of it after the answer, or behind a whole board.
#pragma once

#include "board/BoardView.h"
#include "scene/uScene.h"

#include <cstdint>
#include <deque>
#include <vector>

class TStrokesInFlight {
public:
  /// A stroke with its pen, its freehand last; its number, never 0.
  std::uint64_t Add(std::vector<TSceneAction> Group);
  /// The desktop answered the stroke's freehand; refused, it is shown no more.
  void Answered(std::uint64_t Stroke, bool Applied);
  /// The desktop told of this client's freehand Kept: that stroke is on the board.
  void Told(const TSceneAction &Kept);
  /// The desktop told the whole board: strokes answered before are in it (or were cleared
  /// away), and those not answered yet are in it when it holds them as this client's.
  void Whole(const TBoardPicture &Board);
  void Clear() { fStrokes.clear(); }

  [[nodiscard]] bool Empty() const { return fStrokes.empty(); }
  /// Every stroke in flight with its pen, oldest first.
  [[nodiscard]] std::vector<TSceneAction> Shown() const;

private:
  struct TStroke {
    std::uint64_t Number = 0;
    std::vector<TSceneAction> Group;
    bool Answered = false;
  };

  std::deque<TStroke> fStrokes;
  std::uint64_t fNext = 1;
};
