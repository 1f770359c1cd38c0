// SPDX-License-Identifier: GPL-3.0-or-later
// Small builders shared by the scene tests.
#pragma once

#include "scene/uScene.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// PointCount is taken from the points given, so the two agree; a test that needs them to differ
// overwrites PointCount on the returned record.
inline TSceneAction MakeAction(TSceneActionType Kind, std::uint64_t Data = 0,
                               std::initializer_list<TPointF> Points = {}) {
  TSceneAction Action;
  Action.Action = Kind;
  Action.Data = Data;
  Action.Points.assign(Points);
  Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
  return Action;
}

inline TSceneAction Stroke(std::initializer_list<TPointF> Points) {
  return MakeAction(TSceneActionType::saFreehand, 0, Points);
}

// A new stream for each call, so the result holds the bytes of this one action. Whatever
// ActionToStream throws goes on to the test.
inline std::vector<std::uint8_t> Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

/// A freehand stroke with a width for each point.
inline TSceneAction WidthStroke(std::initializer_list<TPointF> Points, std::initializer_list<float> Widths) {
  TSceneAction Action = Stroke(Points);
  Action.Widths.assign(Widths);
  return Action;
}
