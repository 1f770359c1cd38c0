// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleDrawing.h"

#include <cmath>
#include <numbers>

namespace {

using enum TSceneActionType;

TSceneAction Setting(TSceneActionType Kind, std::uint64_t Data) { return {Kind, Data, {}, 0}; }

// A stroke through Count points of a parametric curve over t in [0, 1].
template <typename TCurve> TSceneAction Curve(int Count, TCurve Point) {
  TSceneAction Stroke{saFreehand, 0, {}, 0};
  for (int i = 0; i < Count; ++i)
    Stroke.Points.push_back(Point(static_cast<float>(i) / static_cast<float>(Count - 1)));
  Stroke.PointCount = static_cast<std::uint32_t>(Stroke.Points.size());
  return Stroke;
}

} // namespace

std::vector<TSceneAction> SampleDrawing() {
  constexpr float Pi = std::numbers::pi_v<float>;
  std::vector<TSceneAction> Actions;
  Actions.push_back(Setting(saBackColor, 0xFF1E2A3A));

  // A wave across the page.
  Actions.push_back(Setting(saStrokeColor, 0xFF4FC3F7));
  Actions.push_back(Setting(saPenWidth, 6));
  Actions.push_back(Curve(200, [=](float t) {
    return TPointF{0.05F + 0.9F * t, 0.75F + 0.1F * std::sin(4 * Pi * t)};
  }));

  // A spiral on the left.
  Actions.push_back(Setting(saStrokeColor, 0xFFFFB74D));
  Actions.push_back(Setting(saPenWidth, 3));
  Actions.push_back(Curve(400, [=](float t) {
    const float Angle = 8 * Pi * t;
    return TPointF{0.28F + 0.18F * t * std::cos(Angle), 0.38F + 0.27F * t * std::sin(Angle)};
  }));

  // A five-pointed star on the right.
  Actions.push_back(Setting(saStrokeColor, 0xFFE57373));
  Actions.push_back(Setting(saPenWidth, 8));
  Actions.push_back(Curve(6, [=](float t) {
    const float Angle = -Pi / 2 + 4 * Pi * t; // every second vertex of a pentagon
    return TPointF{0.72F + 0.17F * std::cos(Angle), 0.38F + 0.25F * std::sin(Angle)};
  }));

  // An underline, then taken back and drawn again thinner: shows undo.
  Actions.push_back(Setting(saStrokeColor, 0xFFFFFFFF));
  Actions.push_back(Curve(2, [](float t) { return TPointF{0.1F + 0.8F * t, 0.92F}; }));
  Actions.push_back(Setting(saUndo, 0));
  Actions.push_back(Setting(saPenWidth, 2));
  Actions.push_back(Curve(2, [](float t) { return TPointF{0.1F + 0.8F * t, 0.92F}; }));
  return Actions;
}
