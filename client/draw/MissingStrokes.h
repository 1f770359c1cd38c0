// SPDX-License-Identifier: GPL-3.0-or-later
// Which of this client's strokes a board it is told does not hold, compared on the grid the
// board travels on: a desktop that restored its board after a restart holds them already,
// as nobody's, and must not be given them twice.
#pragma once

#include "board/BoardView.h"
#include "scene/uScene.h"

#include <vector>

/// A stroke with the colour and width it was drawn with, its freehand last.
using TStrokeGroup = std::vector<TSceneAction>;

/// Own's strokes, each with its pen, in order.
[[nodiscard]] std::vector<TStrokeGroup> StrokesOf(const TScene &Own);
/// Those of Strokes that Board holds no stroke equal to; each stroke of Board answers for
/// one of Strokes at most.
[[nodiscard]] std::vector<TStrokeGroup> MissingFrom(std::vector<TStrokeGroup> Strokes, const TBoardPicture &Board);
/// The others: those of Strokes that Board holds.
[[nodiscard]] std::vector<TStrokeGroup> HeldBy(std::vector<TStrokeGroup> Strokes, const TBoardPicture &Board);
