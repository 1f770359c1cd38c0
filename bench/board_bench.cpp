// SPDX-License-Identifier: GPL-3.0-or-later
// The board's request path: one stroke's bytes in, its status out, with the journal writing
// it, on a board of 1,000 points and on one near its 4M-point limit. A stroke and its undo
// per iteration, so the board stays the size it was made; the cost per action must not grow
// with the board (the journal appends, and its rewrites are paid for by what they replace).
// And a drawing opened onto the board, which the journal writes afresh: what that costs the
// window's thread, journalled and not.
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

// The journal's timer needs the loop the desktop runs: the loop runs here every 200 ms, and
// the timer hands what is pending to the journal's writer then, as it does in the desktop.
void Submit(benchmark::State &State, bool Journal) {
  TFilledBoard Filled(State.range(0), Journal);
  const auto Bytes = Encode(Stroke(64));
  const std::string Device = TBoard::LanDevice("pen");
  auto LastFlush = std::chrono::steady_clock::now();
  for (auto _ : State) {
    benchmark::DoNotOptimize(Filled.Board.Submit({TRequestKind::rkAction, Device, Bytes}));
    benchmark::DoNotOptimize(Filled.Board.Submit({TRequestKind::rkUndoStroke, Device, {}}));
    if (Journal && std::chrono::steady_clock::now() - LastFlush >= TBoardJournal::cFlushEvery) {
      QCoreApplication::processEvents();
      LastFlush = std::chrono::steady_clock::now();
    }
  }
  State.SetItemsProcessed(State.iterations() * 2);
}

void BM_BoardJournalled(benchmark::State &State) { Submit(State, true); }
void BM_BoardUnjournalled(benchmark::State &State) { Submit(State, false); }

// Opening a drawing of State.range(0) points: the board replaced, and the journal written
// afresh from it (its bytes, the sync and the rename). The wall time of the caller, which in
// the desktop is the window's thread; the journal's file work is done between two opens, as
// between a user's.
void Open(benchmark::State &State, bool Journal) {
  TFilledBoard Filled(0, Journal);
  const std::vector<TSceneAction> Drawing(static_cast<std::size_t>(State.range(0) / 1000), Stroke(1000));
  for (auto _ : State) {
    Filled.Board.Replace(Drawing, true);
    State.PauseTiming();
    if (Journal)
      Filled.Board.Journal()->Flush();
    State.ResumeTiming();
  }
}

void BM_BoardOpenJournalled(benchmark::State &State) { Open(State, true); }
void BM_BoardOpenUnjournalled(benchmark::State &State) { Open(State, false); }

BENCHMARK(BM_BoardJournalled)->Arg(1000)->Arg(3'990'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardUnjournalled)->Arg(1000)->Arg(3'990'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardOpenJournalled)->Arg(3'990'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoardOpenUnjournalled)->Arg(3'990'000)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool Registered = RegisterBenchRatios({
    {"BM_BoardJournalled/3990000", "BM_BoardJournalled/1000", "a journalled stroke and undo, 4M-point board / 1k", 2.0},
    {"BM_BoardJournalled/1000", "BM_BoardUnjournalled/1000", "journalled / not, 1k-point board", 0},
});

} // namespace
