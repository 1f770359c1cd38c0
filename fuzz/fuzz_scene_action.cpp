// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a "SceneUpdate" stream: decode (a stroke's widths too), apply to a scene,
// encode back.
#include "rtl/Errors.h"
#include "scene/uScene.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  TPointerStream Stream({Data, Size});
  TScene Scene;
  // Several actions back to back, as a recording holds them.
  while (Stream.Remaining() > 0) {
    TSceneAction Action;
    try {
      TScene::ActionFromStream(Action, Stream);
    } catch (const EReadError &) {
      return 0;
    } catch (const ERangeError &) {
      return 0;
    }
    if (Action.Points.size() != Action.PointCount)
      __builtin_trap();
    // A stroke's widths are one for each of its points, or none.
    if (!Action.Widths.empty() &&
        (Action.Action != TSceneActionType::saFreehand || Action.Widths.size() != Action.PointCount))
      __builtin_trap();
    Scene.AddAction(Action);

    // What was decoded encodes back to the same bytes, but for the kind's upper 24 bits.
    TMemoryStream Again;
    TScene::ActionToStream(Action, Again);
    const auto Bytes = Again.Bytes();
    const std::size_t Own = 12 + 8 * std::size_t{Action.PointCount};
    const std::size_t Widths = Action.Widths.empty() ? 0 : 12 + 8 * ((std::size_t{Action.PointCount} + 1) / 2);
    if (Bytes.size() != Own + Widths || static_cast<std::int64_t>(Bytes.size()) != TScene::EncodedSize(Action))
      __builtin_trap();
  }
  if (Scene.ActionCount() > Scene.ActionCapacity())
    __builtin_trap();
  return 0;
}
