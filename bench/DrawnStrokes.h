// SPDX-License-Identifier: GPL-3.0-or-later
// Boards of drawn strokes for the benchmarks of what devices are told: smooth curves in
// pieces of about 2 px on a 1600 x 1000 board, 500 points each, each in a colour of its own.
#pragma once

#include "scene/uScene.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Strokes as a hand draws them: a heading that turns a little at each step.
inline std::vector<TSceneAction> DrawnStrokes(std::int64_t Points) {
  std::mt19937 Random(7);
  std::uniform_real_distribution<float> Unit(0, 1), Turn(-0.15F, 0.15F);
  std::vector<TSceneAction> Actions;
  for (std::int64_t Done = 0; Done < Points; Done += 500) {
    TSceneAction Stroke{TSceneActionType::saFreehand, 0, {}, 500};
    float X = Unit(Random), Y = Unit(Random), Heading = Unit(Random) * 6.3F;
    for (int I = 0; I < 500; ++I) {
      Heading += Turn(Random);
      X += std::cos(Heading) * 2.0F / 1600;
      Y += std::sin(Heading) * 2.0F / 1000;
      Stroke.Points.push_back({X, Y});
    }
    Actions.push_back({TSceneActionType::saStrokeColor, 0xFF000000U + static_cast<std::uint32_t>(Done), {}, 0});
    Actions.push_back(std::move(Stroke));
  }
  return Actions;
}

