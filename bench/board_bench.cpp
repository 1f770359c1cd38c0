// SPDX-License-Identifier: GPL-3.0-or-later
// The board's request path: one stroke's bytes in, its status out, with the journal writing
// it, on a board of 1,000 points and on one near its 4M-point limit. A stroke and its undo
// per iteration, so the board stays the size it was made; the cost per action must not grow
// with the board (the journal appends, and its rewrites are paid for by what they replace).
#include "BenchRatio.h"

#include "board/Board.h"
#include "rtl/Stream.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

std::vector<std::uint8_t> Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

TSceneAction Stroke(std::uint32_t Points) {
  std::vector<TPointF> Line;
  for (std::uint32_t Index = 0; Index < Points; ++Index)
    Line.push_back({static_cast<float>(Index % 97) / 97.0F, static_cast<float>(Index % 89) / 89.0F});
  return {TSceneActionType::saFreehand, 0, Line, Points};
}

QCoreApplication &App() {
  static int Argc = 1;
  static char Name[] = "bench_board";
  static char *Argv[] = {Name, nullptr};
  static QCoreApplication Application(Argc, Argv);
  return Application;
}

// A board of BoardPoints points in strokes of 1,000, journalled into a folder of its own.
struct TFilledBoard {
  explicit TFilledBoard(std::int64_t BoardPoints, bool Journal) {
    App();
    if (Journal)
      Board.SetJournal(std::make_unique<TBoardJournal>(Folder.filePath(QStringLiteral("board.journal"))));
    const auto Bytes = Encode(Stroke(1000));
    for (std::int64_t Points = 0; Points < BoardPoints; Points += 1000)
      Board.Submit({TRequestKind::rkAction, TBoard::LanDevice("filler"), Bytes});
  }
  QTemporaryDir Folder;
  TBoard Board;
};

// The journal's timer needs the loop the desktop runs; here the loop's work is done in line:
// what is pending goes to the disk every 200 ms, as the timer would send it.
void Submit(benchmark::State &State, bool Journal) {
  TFilledBoard Filled(State.range(0), Journal);
  const auto Bytes = Encode(Stroke(64));
  const std::string Device = TBoard::LanDevice("pen");
  auto LastFlush = std::chrono::steady_clock::now();
  for (auto _ : State) {
    benchmark::DoNotOptimize(Filled.Board.Submit({TRequestKind::rkAction, Device, Bytes}));
    benchmark::DoNotOptimize(Filled.Board.Submit({TRequestKind::rkUndoStroke, Device, {}}));
    if (Journal && std::chrono::steady_clock::now() - LastFlush >= TBoardJournal::cFlushEvery) {
      Filled.Board.Journal()->Flush();
      LastFlush = std::chrono::steady_clock::now();
    }
  }
  State.SetItemsProcessed(State.iterations() * 2);
}

void BM_BoardJournalled(benchmark::State &State) { Submit(State, true); }
void BM_BoardUnjournalled(benchmark::State &State) { Submit(State, false); }

BENCHMARK(BM_BoardJournalled)->Arg(1000)->Arg(3'990'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardUnjournalled)->Arg(1000)->Arg(3'990'000)->Unit(benchmark::kMicrosecond);

const bool Registered = RegisterBenchRatios({
    {"BM_BoardJournalled/3990000", "BM_BoardJournalled/1000", "a journalled stroke and undo, 4M-point board / 1k", 2.0},
    {"BM_BoardJournalled/1000", "BM_BoardUnjournalled/1000", "journalled / not, 1k-point board", 0},
});

} // namespace
