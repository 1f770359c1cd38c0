// SPDX-License-Identifier: GPL-3.0-or-later
// The board told to a device that joins: packing a board of 10k, 100k and 1M points of drawn
// strokes (smooth curves in pieces of about 2 px on a 1600 x 1000 board, 500 points each),
// and unpacking it as a client does; beside copying the same strokes' plain "SceneUpdate"
// bytes, the size they would take unpacked. Counters: the packed bytes, and bytes a point.
#include "BenchRatio.h"
#include "DrawnStrokes.h"

#include "board/BoardView.h"
#include "rtl/Stream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> Plain(const std::vector<TSceneAction> &Actions) {
  TMemoryStream Stream;
  for (const auto &Action : Actions)
    TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

void BM_PackBoard(benchmark::State &State) {
  const auto Actions = DrawnStrokes(State.range(0));
  const std::vector<bool> Mine(Actions.size());
  std::size_t Bytes = 0;
  for (auto _ : State) {
    const auto Packed = EncodeBoardView(TAlphaColors::Green, Actions, Mine);
    Bytes = Packed.size();
    benchmark::DoNotOptimize(Packed.data());
  }
  State.counters["bytes"] = static_cast<double>(Bytes);
  State.counters["bytes_per_point"] = static_cast<double>(Bytes) / static_cast<double>(State.range(0));
}

void BM_UnpackBoard(benchmark::State &State) {
  const auto Actions = DrawnStrokes(State.range(0));
  const auto Packed = EncodeBoardView(TAlphaColors::Green, Actions, std::vector<bool>(Actions.size()));
  for (auto _ : State)
    benchmark::DoNotOptimize(DecodeView(Packed));
}

// What sending the plain actions would cost to copy once: their bytes, memcpy'd.
void BM_CopyPlainBoard(benchmark::State &State) {
  const auto Bytes = Plain(DrawnStrokes(State.range(0)));
  std::vector<std::uint8_t> Copy(Bytes.size());
  for (auto _ : State) {
    std::memcpy(Copy.data(), Bytes.data(), Bytes.size());
    benchmark::DoNotOptimize(Copy.data());
  }
  State.counters["bytes"] = static_cast<double>(Bytes.size());
  State.counters["bytes_per_point"] = static_cast<double>(Bytes.size()) / static_cast<double>(State.range(0));
}

BENCHMARK(BM_PackBoard)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackBoard)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPlainBoard)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

const bool Registered = RegisterBenchRatios({
    {"BM_PackBoard/1000000", "BM_CopyPlainBoard/1000000", "packing a 1M-point board / copying its plain bytes", 0},
    {"BM_UnpackBoard/1000000", "BM_CopyPlainBoard/1000000", "unpacking it / copying its plain bytes", 0},
});

} // namespace
