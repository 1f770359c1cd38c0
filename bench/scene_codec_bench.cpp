// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding and encoding scene action streams beside a memcpy of the same bytes, and keeping
// a stroke in the list.
#include "BenchRatio.h"

#include "scene/uScene.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

TSceneAction MakeStroke(std::uint32_t Count) {
  TSceneAction Action;
  Action.Action = TSceneActionType::saFreehand;
  Action.PointCount = Count;
  for (std::uint32_t i = 0; i < Count; ++i)
    Action.Points.push_back({static_cast<float>(i % 997) / 997.0F, static_cast<float>(i % 991) / 991.0F});
  return Action;
}

std::vector<std::uint8_t> Encoded(std::uint32_t Count) {
  TMemoryStream Stream;
  TScene::ActionToStream(MakeStroke(Count), Stream);
  return Stream.TakeBytes();
}

void SetBytes(benchmark::State &State, std::size_t Bytes) {
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Bytes));
}

void BM_Memcpy(benchmark::State &State) {
  const auto Source = Encoded(static_cast<std::uint32_t>(State.range(0)));
  std::vector<std::uint8_t> Target(Source.size());
  for (auto _ : State) {
    std::memcpy(Target.data(), Source.data(), Source.size());
    benchmark::DoNotOptimize(Target.data());
    benchmark::ClobberMemory();
  }
  SetBytes(State, Source.size());
}

// A handler decodes into a fresh record every time, as the desktop does.
void BM_DecodeFresh(benchmark::State &State) {
  const auto Source = Encoded(static_cast<std::uint32_t>(State.range(0)));
  for (auto _ : State) {
    TPointerStream Stream(Source);
    TSceneAction Action;
    TScene::ActionFromStream(Action, Stream);
    benchmark::DoNotOptimize(Action.Points.data());
  }
  SetBytes(State, Source.size());
}

// Decoding into a reused record, where the points buffer is already large enough.
void BM_DecodeReused(benchmark::State &State) {
  const auto Source = Encoded(static_cast<std::uint32_t>(State.range(0)));
  TSceneAction Action;
  for (auto _ : State) {
    TPointerStream Stream(Source);
    TScene::ActionFromStream(Action, Stream);
    benchmark::DoNotOptimize(Action.Points.data());
  }
  SetBytes(State, Source.size());
}

void BM_Encode(benchmark::State &State) {
  const TSceneAction Action = MakeStroke(static_cast<std::uint32_t>(State.range(0)));
  TMemoryStream Stream;
  for (auto _ : State) {
    Stream.SetPosition(0);
    TScene::ActionToStream(Action, Stream);
    benchmark::DoNotOptimize(Stream.Bytes().data());
  }
  SetBytes(State, 12 + 8 * Action.PointCount);
}

// Keeping a 1,000-point stroke; the list is cleared every 512 actions to stay in memory.
void BM_AddAction(benchmark::State &State) {
  const TSceneAction Action = MakeStroke(1000);
  TScene Scene;
  for (auto _ : State) {
    if (Scene.ActionCount() == 4096) {
      State.PauseTiming();
      Scene.Clear();
      State.ResumeTiming();
    }
    Scene.AddAction(Action);
  }
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_Memcpy)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_DecodeFresh)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_DecodeReused)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Encode)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_AddAction);

// Time ratio <= 2 is throughput >= 50 % of memcpy.
const bool Registered = RegisterBenchRatios({
    {"BM_DecodeFresh/1000000", "BM_Memcpy/1000000", "decode 1M points, fresh record / memcpy", 2.0},
    {"BM_DecodeReused/1000000", "BM_Memcpy/1000000", "decode 1M points, reused record / memcpy", 2.0},
    {"BM_Encode/1000000", "BM_Memcpy/1000000", "encode 1M points / memcpy", 0},
    {"BM_DecodeFresh/1000", "BM_Memcpy/1000", "decode 1k points, fresh record / memcpy", 0},
});

} // namespace
