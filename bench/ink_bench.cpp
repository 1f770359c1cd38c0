// SPDX-License-Identifier: GPL-3.0-or-later
// Live ink: time from a client's progress message to the desktop's paint of its new segments,
// over real loopback sockets, with an empty drawing and with a 1M-point drawing kept, beside
// the loopback round trip of a message that draws nothing; and the desktop's cost for one
// message (handling and repaint) on strokes of 100, 10,000 and 100,000 points.
//
// A program, not Google Benchmark: it needs the real window and its event loop. The client's
// link and the window share the main thread, as in the component tests. Platform: Qt's
// usual choice (QT_QPA_PLATFORM=offscreen on a machine without a display).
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
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int cSamples = 200;
constexpr int cPointsPerMessage = 4; // about what a pen adds in one frame

/// Notes when the overlay is painted.
class TPaintWatch final : public QObject {
public:
  bool Painted = false;
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      Painted = true;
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
  TfrmMain Form(TTetheringSettings::Loopback(), TBoardOptions{true, {}, {}});
  Form.resize(1280, 800);
  Form.show();
  for (int I = 0; I < 20; ++I)
    QCoreApplication::processEvents();
  TInkOverlay &Overlay = Form.LiveInk().Overlay();
  TPaintWatch Watch;
  Overlay.installEventFilter(&Watch);

  TDesktopLink Link("bench client");
  TDiscoveryOptions Discovery;
  Discovery.Broadcast = false;
  Discovery.Targets = {{"127.0.0.1", Form.TetheringManager().DiscoveryPort()}};
  const auto Desktops = Link.DiscoverAndWait(Discovery);
  if (Desktops.empty() || Link.Connect(Desktops.front()) != TConnectResult::crConnected) {
    std::fprintf(stderr, "bench_ink: could not connect on loopback\n");
    return 1;
  }

  std::uint32_t Stroke = 0;
  const auto PenToPixel = [&](const char *Drawing) {
    std::vector<double> Ink, RoundTrip;
    ++Stroke;
    (void)Link.SendProgress({Stroke, 0, 0xFFFF0000, 6, false, Points(0, 2)});
    WaitPainted(Watch);
    for (int Sample = 0; Sample < cSamples; ++Sample) {
      const std::size_t First = 2 + static_cast<std::size_t>(Sample) * cPointsPerMessage;
      Watch.Painted = false;
      QElapsedTimer Timer;
      Timer.start();
      (void)Link.SendProgress({Stroke, static_cast<std::uint32_t>(First), 0xFFFF0000, 6, false, Points(First, cPointsPerMessage)});
      if (!WaitPainted(Watch))
        std::fprintf(stderr, "bench_ink: a message was never painted\n");
      Ink.push_back(static_cast<double>(Timer.nsecsElapsed()) / 1e6);
      // A message for a stroke nobody draws: the link's round trip, with nothing to paint.
      Timer.restart();
      (void)Link.SendProgress({Stroke + 1000, 0, 0, 1, true, {}});
      RoundTrip.push_back(static_cast<double>(Timer.nsecsElapsed()) / 1e6);
    }
    (void)Link.SendProgress({Stroke, 0, 0, 1, true, {}});
    const TFigures A = Summary(Ink), B = Summary(RoundTrip);
    std::printf("pen to pixel, %-18s median %6.3f ms  p95 %6.3f ms   loopback round trip median %6.3f ms  p95 %6.3f ms\n",
                Drawing, A.Median, A.P95, B.Median, B.P95);
  };

  std::printf("live ink on a %dx%d surface, %d samples of %d points each\n", Form.SurfaceSize().width(),
              Form.SurfaceSize().height(), cSamples, cPointsPerMessage);
  PenToPixel("empty drawing:");
  TSceneAction Big{TSceneActionType::saFreehand, 0, Points(0, 1'000'000), 1'000'000};
  if (!Link.Send(Big).Applied()) {
    std::fprintf(stderr, "bench_ink: the 1M-point stroke was refused\n");
    return 1;
  }
  for (int I = 0; I < 20; ++I) // its first paint replays it all, once
    QCoreApplication::processEvents();
  PenToPixel("1M points kept:");

  // The desktop's own cost for one message: handling it and painting its new segments.
  const std::string Key = TLiveInk::LanClient("bench");
  for (const std::size_t Length : {100U, 10'000U, 100'000U}) {
    std::vector<double> Cost;
    for (int Round = 0; Round < 8; ++Round) {
      ++Stroke;
      const std::size_t Before = Length - 25 * cPointsPerMessage;
      (void)Form.LiveInk().Progress(Key, EncodeInkProgress({Stroke, 0, 0xFF0000FF, 6, false, Points(0, std::max<std::size_t>(Before, 1))}));
      WaitPainted(Watch);
      for (std::size_t First = std::max<std::size_t>(Before, 1); First + cPointsPerMessage <= Length; First += cPointsPerMessage) {
        const auto Bytes = EncodeInkProgress({Stroke, static_cast<std::uint32_t>(First), 0xFF0000FF, 6, false, Points(First, cPointsPerMessage)});
        Watch.Painted = false;
        QElapsedTimer Timer;
        Timer.start();
        (void)Form.LiveInk().Progress(Key, Bytes);
        WaitPainted(Watch);
        Cost.push_back(static_cast<double>(Timer.nsecsElapsed()) / 1e6);
      }
    }
    Form.LiveInk().ClientGone(Key);
    const TFigures C = Summary(Cost);
    std::printf("desktop cost per message, stroke of %7zu points: median %6.3f ms  p95 %6.3f ms\n", Length, C.Median, C.P95);
  }
  return 0;
}
