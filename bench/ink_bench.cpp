// SPDX-License-Identifier: GPL-3.0-or-later
// Live ink: time from a client's progress message to the desktop's paint of its new segments,
// over real loopback sockets, with an empty drawing and with a 1M-point drawing kept, beside
// the loopback round trip of a message that draws nothing; and the desktop's cost for one
// message (handling and repaint) on strokes of 100, 10,000 and 100,000 points.
//
// A program, not Google Benchmark: it needs the real window and its event loop. The client's
// link runs on a thread of its own, as in another process; the window on the main thread
// notes when the overlay paints. Platform: Qt's usual choice (QT_QPA_PLATFORM=offscreen on
// a machine without a display).
#include "LiveInk.h"
#include "formMain.h"
#include "ink/InkProgress.h"
#include "link/DesktopLink.h"
#include "scene/uScene.h"
#include "ui/GuardedApplication.h"
#include "ui/ink/InkOverlay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int cSamples = 200;
constexpr int cPointsPerMessage = 4; // about what a pen adds in one frame

/// Notes when the overlay is painted.
using TClock = std::chrono::steady_clock;

std::int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count(); }

/// Notes when the overlay is painted.
class TPaintWatch final : public QObject {
public:
  bool Painted = false;
  std::atomic<std::int64_t> PaintedAt{0};
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint) {
      Painted = true;
      PaintedAt = Now();
    }
    return false;
  }
};

struct TFigures {
  double Median, P95;
};

TFigures Summary(std::vector<double> Ms) {
  std::sort(Ms.begin(), Ms.end());
  return {Ms[Ms.size() / 2], Ms[std::min(Ms.size() - 1, Ms.size() * 95 / 100)]};
}

/// A point of a spiral: successive points lie close together, as a pen's do.
TPointF Spiral(std::size_t Index) {
  const double T = static_cast<double>(Index) * 0.002;
  const double R = 0.05 + 0.4 * std::fmod(T / 60.0, 1.0);
  return {static_cast<float>(0.5 + R * std::cos(T)), static_cast<float>(0.5 + R * std::sin(T))};
}

std::vector<TPointF> Points(std::size_t First, std::size_t Count) {
  std::vector<TPointF> Out;
  for (std::size_t I = 0; I < Count; ++I)
    Out.push_back(Spiral(First + I));
  return Out;
}

bool WaitPainted(TPaintWatch &Watch) {
  QElapsedTimer Limit;
  Limit.start();
  while (!Watch.Painted && Limit.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  return Watch.Painted;
}

} // namespace

int main(int argc, char **argv) {
  TGuardedApplication Application(argc, argv);
  TfrmMain Form(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false});
  Form.resize(1280, 800);
  Form.show();
  for (int I = 0; I < 20; ++I)
    QCoreApplication::processEvents();
  TInkOverlay &Overlay = Form.LiveInk().Overlay();
  TPaintWatch Watch;
  Overlay.installEventFilter(&Watch);

  // Found from the main thread, as the component tests do; the client then works on its own.
  std::vector<TDesktop> Desktops;
  {
    TDesktopLink Finder("bench finder");
    TDiscoveryOptions Discovery;
    Discovery.Broadcast = false;
    Discovery.Targets = {{"127.0.0.1", Form.TetheringManager().DiscoveryPort()}};
    Desktops = Finder.DiscoverAndWait(Discovery);
  }
  if (Desktops.empty()) {
    std::fprintf(stderr, "bench_ink: no desktop found on loopback\n");
    return 1;
  }
  // The client's side, on its own thread: each sample sends a message of new points, waits
  // for its acknowledgement, then for the window's paint of it.
  std::atomic<int> Phase{0}; // 1: the 1M-point drawing is wanted; 2: it is kept; 3: done
  std::atomic<bool> Failed{false};
  std::vector<std::pair<TFigures, TFigures>> Results;
  std::thread Client([&] {
    TDesktopLink Link("bench client");
    if (Link.Connect(Desktops.front()) != TConnectResult::crConnected) {
      Failed = true;
      Phase = 3;
      return;
    }
    std::uint32_t Stroke = 0;
    const auto PenToPixel = [&] {
      std::vector<double> Ink, RoundTrip;
      ++Stroke;
      (void)Link.SendProgress({Stroke, 0, 0xFFFF0000, 6, false, Points(0, 2)});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (int Sample = 0; Sample < cSamples; ++Sample) {
        const std::size_t First = 2 + static_cast<std::size_t>(Sample) * cPointsPerMessage;
        Watch.PaintedAt = 0;
        const std::int64_t Start = Now();
        (void)Link.SendProgress({Stroke, static_cast<std::uint32_t>(First), 0xFFFF0000, 6, false,
                                 Points(First, cPointsPerMessage)});
        RoundTrip.push_back(static_cast<double>(Now() - Start) / 1e6);
        const std::int64_t Limit = Start + 2'000'000'000;
        while (Watch.PaintedAt == 0 && Now() < Limit)
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        Ink.push_back(static_cast<double>(Watch.PaintedAt - Start) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      (void)Link.SendProgress({Stroke, 0, 0, 1, true, {}});
      Results.emplace_back(Summary(Ink), Summary(RoundTrip));
    };
    PenToPixel();
    Phase = 1;
    TSceneAction Big{TSceneActionType::saFreehand, 0, Points(0, 1'000'000), 1'000'000};
    if (!Link.Send(Big).Applied()) {
      std::fprintf(stderr, "bench_ink: the 1M-point stroke was not applied\n");
      Failed = true;
    }
    while (Phase != 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PenToPixel();
    Link.Leave();
    Phase = 3;
  });
  while (Phase != 3) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (Phase == 1 && Form.Scene()->KeptPointCount() >= 1'000'000) {
      for (int I = 0; I < 20; ++I) // its first paint replays it all, once
        QCoreApplication::processEvents();
      Phase = 2;
    }
  }
  Client.join();
  if (Failed || Results.size() != 2) {
    std::fprintf(stderr, "bench_ink: the client could not connect or draw on loopback\n");
    return 1;
  }
  std::printf("live ink on a %dx%d surface, %d samples of %d points each\n", Form.SurfaceSize().width(),
              Form.SurfaceSize().height(), cSamples, cPointsPerMessage);
  const char *Drawings[] = {"empty drawing:", "1M points kept:"};
  for (std::size_t I = 0; I < 2; ++I)
    std::printf("pen to pixel, %-16s median %6.3f ms  p95 %6.3f ms   loopback round trip median %6.3f ms  p95 %6.3f ms\n",
                Drawings[I], Results[I].first.Median, Results[I].first.P95, Results[I].second.Median,
                Results[I].second.P95);

  std::uint32_t Stroke = 100;
  // The desktop's own cost for one message: handling it and painting its new segments.
  const std::string Key = TBoard::LanDevice("bench");
  for (const std::size_t Length : {100U, 10'000U, 100'000U}) {
    std::vector<double> Cost;
    for (int Round = 0; Round < 8; ++Round) {
      ++Stroke;
      const std::size_t Before = Length - 25 * cPointsPerMessage;
      const auto Start = EncodeInkProgress({Stroke, 0, 0xFF0000FF, 6, false, Points(0, std::max<std::size_t>(Before, 1))});
      (void)Form.BoardRequest({TRequestKind::rkProgress, Key, Start}, "bench");
      WaitPainted(Watch);
      for (std::size_t First = std::max<std::size_t>(Before, 1); First + cPointsPerMessage <= Length; First += cPointsPerMessage) {
        const auto Bytes = EncodeInkProgress({Stroke, static_cast<std::uint32_t>(First), 0xFF0000FF, 6, false, Points(First, cPointsPerMessage)});
        Watch.Painted = false;
        QElapsedTimer Timer;
        Timer.start();
        (void)Form.BoardRequest({TRequestKind::rkProgress, Key, Bytes}, "bench");
        WaitPainted(Watch);
        Cost.push_back(static_cast<double>(Timer.nsecsElapsed()) / 1e6);
      }
    }
    (void)Form.BoardRequest({TRequestKind::rkLeave, Key, {}}, "bench");
    const TFigures C = Summary(Cost);
    std::printf("desktop cost per message, stroke of %7zu points: median %6.3f ms  p95 %6.3f ms\n", Length, C.Median, C.P95);
  }
  return 0;
}
