// SPDX-License-Identifier: GPL-3.0-or-later
// What following devices cost the desktop per message: a stroke of 20 points and its undo
// handed to the board, which tells 0, 1 and 16 following pages over real loopback
// WebSockets (their pages read on a thread of their own), beside the same board with no
// feed at all: time on the desktop's thread, the sockets' writes included. The counter
// stroke_to_answer_us is the part of it before the stroke's answer could go: the board's
// handling of the stroke alone, the others' writes waiting for the loop.
#include "BenchRatio.h"

#include "BoardFeed.h"
#include "board/Board.h"
#include "rtl/Stream.h"

#include <QCoreApplication>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

QCoreApplication &App() {
  static int Argc = 1;
  static char Name[] = "bench_board_feed";
  static char *Argv[] = {Name, nullptr};
  static QCoreApplication Application(Argc, Argv);
  return Application;
}

std::vector<std::uint8_t> Stroke() {
  TSceneAction Action{TSceneActionType::saFreehand, 0, {}, 20};
  for (int I = 0; I < 20; ++I)
    Action.Points.push_back({0.1F + 0.02F * static_cast<float>(I), 0.5F});
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

// N pages' sockets: the desktop's ends here, the pages' ends on a thread that reads them.
struct TFollowers {
  explicit TFollowers(int Count) {
    App();
    Server.listen(QHostAddress::LocalHost, 0);
    Pages.start();
    for (int I = 0; I < Count; ++I) {
      auto *Page = new QWebSocket; // deleted on its thread when the pages' loop ends
      Page->moveToThread(&Pages);
      QObject::connect(&Pages, &QThread::finished, Page, &QObject::deleteLater);
      QMetaObject::invokeMethod(Page, [Page, Port = Server.serverPort()] {
        QObject::connect(Page, &QWebSocket::binaryMessageReceived, Page, [](const QByteArray &) {});
        Page->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(Port)));
      });
      while (!Server.hasPendingConnections())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      Desktop.emplace_back(Server.nextPendingConnection());
    }
    QCoreApplication::processEvents();
  }
  ~TFollowers() {
    Desktop.clear();
    Pages.quit();
    Pages.wait();
  }
  QWebSocketServer Server{QStringLiteral("feed"), QWebSocketServer::NonSecureMode};
  QThread Pages;
  std::vector<std::unique_ptr<QWebSocket>> Desktop;
};

void Run(benchmark::State &State, bool Feed) {
  const auto Count = static_cast<int>(State.range(0));
  TFollowers Followers(Count);
  TBoard Board;
  std::unique_ptr<TBoardFeed> Told;
  if (Feed) {
    Told = std::make_unique<TBoardFeed>(Board);
    for (int I = 0; I < Count; ++I)
      Told->Follow(TBoard::WebDevice(QByteArray(16, static_cast<char>(I + 1))),
                   [Socket = Followers.Desktop[static_cast<std::size_t>(I)].get()](const QByteArray &Message) {
                     Socket->sendBinaryMessage(Message);
                   });
    while (Told->Packing())
      QCoreApplication::processEvents();
  }
  const auto Bytes = Stroke();
  const std::string Drawer = TBoard::WebDevice(QByteArray(16, 'd'));
  double ToAnswer = 0;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Board.Submit({TRequestKind::rkAction, Drawer, Bytes}));
    ToAnswer += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
    QCoreApplication::processEvents(); // the others' writes, once the loop turns
    benchmark::DoNotOptimize(Board.Submit({TRequestKind::rkUndoStroke, Drawer, {}}));
    QCoreApplication::processEvents(); // the sockets' writes, on the desktop's thread
  }
  State.SetItemsProcessed(State.iterations() * 2);
  State.counters["stroke_to_answer_us"] = ToAnswer / static_cast<double>(State.iterations());
}

void BM_BoardAlone(benchmark::State &State) { Run(State, false); }
void BM_BoardFeeding(benchmark::State &State) { Run(State, true); }

BENCHMARK(BM_BoardAlone)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BoardFeeding)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

const bool Registered = RegisterBenchRatios({
    {"BM_BoardFeeding/16/real_time", "BM_BoardFeeding/1/real_time", "a stroke and its undo, 16 pages following / 1", 0},
    {"BM_BoardFeeding/1/real_time", "BM_BoardAlone/0/real_time", "1 page following / none", 0},
});

} // namespace
