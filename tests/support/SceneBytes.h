// SPDX-License-Identifier: GPL-3.0-or-later
// Scene actions as the bytes a "SceneUpdate" carries, for tests that send or compare them.
#pragma once

#include "rtl/Stream.h"
#include "scene/uScene.h"

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

/// Actions one after another: two boards are alike when these bytes are.
inline std::vector<std::uint8_t> EncodeAll(const std::vector<TSceneAction> &Actions) {
  std::vector<std::uint8_t> Bytes;
  for (const auto &Action : Actions) {
    const auto One = Encode(Action);
    Bytes.insert(Bytes.end(), One.begin(), One.end());
  }
  return Bytes;
}
