// SPDX-License-Identifier: GPL-3.0-or-later
// The window's thread under hostile live ink: how long the event loop is away (what a click
// waits for) during a flood of 360-point width-2000 progress messages from several clients,
// and after one 250,000-point width-2000 message, beside the same loop with no ink at all.
//
// A program, not Google Benchmark: it needs the real window and its event loop. A probe
// timer ticks every 5 ms; the gaps between its ticks, less the period, are the loop's
// absences. Platform: Qt's usual choice (QT_QPA_PLATFORM=offscreen without a display).
// Usage: bench_ink_flood [POINTS_OF_THE_BIG_MESSAGE]
#include "LiveInk.h"
#include "formMain.h"
#include "ink/InkProgress.h"
#include "ui/GuardedApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int cProbeMs = 5;
constexpr int cClients = 4;
constexpr int cPointsPerMessage = 360;
constexpr std::uint32_t cWidth = 2000;

struct TGaps {
  double Max = 0, P99 = 0;
  std::size_t Ticks = 0;
};

// Runs the loop for Ms while the probe ticks; Work (if any) runs on its own timer meanwhile.
TGaps Measure(int Ms, const std::function<void()> &Work = {}, int WorkEveryMs = 16, int WorkForMs = 0) {
  std::vector<double> Gaps;
  QElapsedTimer Clock;
  Clock.start();
  qint64 Last = Clock.nsecsElapsed();
  QTimer Probe;
  Probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Probe, &QTimer::timeout, [&] {
    const qint64 Now = Clock.nsecsElapsed();
    Gaps.push_back(std::max(0.0, static_cast<double>(Now - Last) / 1e6 - cProbeMs));
    Last = Now;
  });
  Probe.start(cProbeMs);
  QTimer Flood;
  if (Work) {
    QObject::connect(&Flood, &QTimer::timeout, [&] {
      if (Clock.elapsed() < WorkForMs)
        Work();
    });
    Flood.start(WorkEveryMs);
  }
  while (Clock.elapsed() < Ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The last absence may still be running out: it counts up to now.
  Gaps.push_back(std::max(0.0, static_cast<double>(Clock.nsecsElapsed() - Last) / 1e6 - cProbeMs));
  TGaps Result;
  Result.Ticks = Gaps.size();
  std::sort(Gaps.begin(), Gaps.end());
  Result.Max = Gaps.back();
  Result.P99 = Gaps[std::min(Gaps.size() - 1, Gaps.size() * 99 / 100)];
  return Result;
}

std::vector<std::uint8_t> Message(std::mt19937 &Random, std::uint32_t Stroke, std::uint32_t First, std::size_t Count) {
  std::uniform_real_distribution<float> Fraction(0.0F, 1.0F);
  TInkProgress Progress;
  Progress.Stroke = Stroke;
  Progress.First = First;
  Progress.Color = 0xFFE0A020;
  Progress.Width = cWidth;
  for (std::size_t I = 0; I < Count; ++I)
    Progress.Points.push_back({Fraction(Random), Fraction(Random)});
  return EncodeInkProgress(Progress);
}

void Report(const char *What, const TGaps &Gaps) {
  std::printf("%-58s max %9.1f ms   p99 %8.1f ms   (%zu ticks)\n", What, Gaps.Max, Gaps.P99, Gaps.Ticks);
}

} // namespace

int main(int argc, char **argv) {
  TGuardedApplication Application(argc, argv);
  const std::size_t BigPoints = argc > 1 ? std::stoul(argv[1]) : cMaxInkPoints;
  TfrmMain Form(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false});
  Form.resize(1280, 800);
  Form.show();
  for (int I = 0; I < 20; ++I)
    QCoreApplication::processEvents();
  // Each message goes the way a client's does: through the board to the overlay.
  const auto Send = [&](const std::string &Device, const std::vector<std::uint8_t> &Bytes) {
    (void)Form.BoardRequest({TRequestKind::rkProgress, Device, Bytes}, "bench");
  };
  std::mt19937 Random(7);

  Report("baseline: the loop with no ink", Measure(1000));

  // Four clients, each a 360-point message every 16 ms for 2 s: 900 messages a second.
  std::vector<std::uint32_t> First(cClients, 0);
  int Sent = 0;
  const TGaps Flood = Measure(
      4000,
      [&] {
        for (int Client = 0; Client < cClients; ++Client) {
          const auto Bytes = Message(Random, 1, First[Client], cPointsPerMessage);
          First[Client] += cPointsPerMessage;
          Send("flood:" + std::to_string(Client), Bytes);
          ++Sent;
        }
      },
      16, 2000);
  std::printf("flood: %d messages of %d points at width %u from %d clients in 2 s\n", Sent, cPointsPerMessage, cWidth,
              cClients);
  Report("during the flood and 2 s after it", Flood);
  for (int Client = 0; Client < cClients; ++Client)
    (void)Form.BoardRequest({TRequestKind::rkLeave, "flood:" + std::to_string(Client), {}}, "bench");

  // One message of BigPoints points at width 2000: the call itself, then the loop after it.
  const auto Big = Message(Random, 9, 0, BigPoints);
  QElapsedTimer Call;
  Call.start();
  bool Taken = false;
  const TGaps After = Measure(
      4000,
      [&] {
        if (!Taken) {
          Taken = true;
          Send("big", Big);
          std::printf("one %zu-point message at width %u: handled in %.1f ms\n", BigPoints, cWidth,
                      static_cast<double>(Call.nsecsElapsed()) / 1e6);
        }
      },
      1, 10);
  Report("the message and 4 s after it", After);
  return 0;
}
