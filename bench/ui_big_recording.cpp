// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a large recording for the full-screen benchmark: STROKES hand-drawn strokes of
// POINTS points each, every stroke in its own colour, at pen width 5.
#include "recording/Recording.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

// Builds the whole action list in memory, then encodes and writes it in one go. The list holds two
// setup actions plus a colour and a freehand action per stroke, so 3 strokes give 8 actions.
int main(int argc, char **argv) {
  if (argc != 4) {
    std::fputs("usage: bench_ui_big_recording STROKES POINTS OUTPUT.rec\n", stderr);
    return 2;
  }
  const long Strokes = std::strtol(argv[1], nullptr, 10);
  const long Points = std::strtol(argv[2], nullptr, 10);
  // Text that is not a number parses as 0 and is turned away here too.
  if (Strokes < 1 || Points < 2) {
    std::fputs("bench_ui_big_recording: STROKES >= 1 and POINTS >= 2\n", stderr);
    return 2;
  }
  // The fixed seed makes repeated runs with the same arguments produce the same strokes.
  std::mt19937 Random(16);
  std::uniform_real_distribution<float> Start(0.05F, 0.95F);
  std::uniform_real_distribution<float> Move(-0.004F, 0.004F);
  std::vector<TSceneAction> Actions;
  Actions.push_back({TSceneActionType::saBackColor, 0xFF202830U, {}, 0});
  Actions.push_back({TSceneActionType::saPenWidth, 5, {}, 0});
  for (long Stroke = 0; Stroke < Strokes; ++Stroke) {
    // The colour goes in ahead of its stroke; the OR keeps the top byte at FF whatever the draw.
    Actions.push_back({TSceneActionType::saStrokeColor, 0xFF000000U | (Random() & 0xFFFFFFU), {}, 0});
    // The count is set up front and must equal the number of points the loop below pushes.
    TSceneAction Action{TSceneActionType::saFreehand, 0, {}, static_cast<std::uint32_t>(Points)};
    TPointF Point{Start(Random), Start(Random)};
    for (long idx = 0; idx < Points; ++idx) {
      Action.Points.push_back(Point);
      // Braces evaluate left to right, so X takes its draw before Y.
      Point = {Point.X + Move(Random), Point.Y + Move(Random)};
    }
    Actions.push_back(std::move(Action));
  }
  const std::vector<std::uint8_t> Bytes = EncodeRecording(Actions);
  std::ofstream Out(argv[3], std::ios::binary);
  Out.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  // A failed open also ends here, as exit code 1.
  return Out.good() ? 0 : 1;
}
