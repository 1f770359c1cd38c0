// SPDX-License-Identifier: GPL-3.0-or-later
// Touch to pixel through the drawing page: the real main window (Qt's usual platform, or
// QT_QPA_PLATFORM=offscreen) serves its page on loopback; web_bench.js opens it in Chromium
// and ends one touch stroke at a time, noting when the page's pointerup fired (the page's
// clock, epoch-based) and when the touch's end was sent to Chromium (the monotonic clock);
// this program notes when the window has painted the stroke and checks that pixels changed. The
// baseline, in the same run: a binary WebSocket echo round trip from the same browser to a
// plain echo server here.
// Usage: bench_web [STROKES] (default 40). Needs node, tests/node_modules and chromium.
#include "formMain.h"
#include "scene/uScene.h"
#include "ui/GuardedApplication.h"
#include "ui/Viewport3D.h"
#include "web/WebServer.h"

#include <QImage>
#include <QProcess>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

std::int64_t MonotonicNs() { // the clock Node's process.hrtime reads
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<std::int64_t>(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
}

double Percentile(std::vector<double> Values, double Share) {
  std::sort(Values.begin(), Values.end());
  return Values[static_cast<std::size_t>(Share * static_cast<double>(Values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv) {
  const int Strokes = argc > 1 ? std::max(30, std::atoi(argv[1])) : 40;
  TGuardedApplication Application(argc, argv);

  TWebOptions Web{true, {}, QStringLiteral("127.0.0.1")};
  Web.Settings.ListenAddress = QHostAddress::LocalHost;
  Web.Settings.Port = 0;
  TTetheringSettings Link = TTetheringSettings::Loopback();
  TfrmMain Form(Link, TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false}, nullptr, Web); // open board: no token to scan
  Form.show();

  QWebSocketServer Echo(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
  Echo.listen(QHostAddress::LocalHost, 0);
  std::vector<std::unique_ptr<QWebSocket>> EchoSockets;
  QObject::connect(&Echo, &QWebSocketServer::newConnection, [&] {
    EchoSockets.emplace_back(Echo.nextPendingConnection());
    QWebSocket *Socket = EchoSockets.back().get();
    QObject::connect(Socket, &QWebSocket::binaryMessageReceived, Socket,
                     [Socket](const QByteArray &Bytes) { Socket->sendBinaryMessage(Bytes); });
  });

  // Each stroke is the page's third action for it (colour, width, points): the paint
  // after the scene holds 3 * i actions shows stroke i.
  std::map<int, std::int64_t> Touched, Painted;
  std::map<int, double> EventAt, HandlerAt, PaintedAt; // the page's clock: milliseconds of the epoch
  std::vector<double> Latencies;
  QProcess Driver;
  bool PixelsChanged = true;
  const auto Match = [&](int Stroke) {
    if (Touched.count(Stroke) == 0 || Painted.count(Stroke) == 0)
      return;
    Latencies.push_back(static_cast<double>(Painted[Stroke] - Touched[Stroke]) / 1e6);
    Driver.write(QByteArray("painted ") + QByteArray::number(Stroke) + "\n");
  };
  QObject::connect(&Form.viewport(), &TViewport3D::Paint, &Form, [&] {
    const auto Count = static_cast<int>(Form.Scene()->ActionCount());
    if (Count % 3 != 0 || Count == 0 || Painted.count(Count / 3) != 0)
      return;
    // Noted once the paint has returned and its pixels are in the window's backing store.
    QTimer::singleShot(0, &Form, [&, Stroke = Count / 3] {
      Painted[Stroke] = MonotonicNs();
      PaintedAt[Stroke] =
          static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()) /
          1000.0;
      if (Stroke == 1 || Stroke == Strokes) { // not timed: the stroke is really there
        const QImage Shot = Form.viewport().grab().toImage();
        const double Y = 0.2 + 0.6 * Stroke / Strokes; // where web_bench.js drew it
        PixelsChanged = PixelsChanged && Shot.pixelColor(Shot.width() / 2, static_cast<int>(Y * Shot.height())) !=
                                             QColor(0, 128, 0);
      }
      Match(Stroke);
    });
  });

  std::vector<double> Echoes;
  QObject::connect(&Driver, &QProcess::readyReadStandardOutput, [&] {
    while (Driver.canReadLine()) {
      const QList<QByteArray> Words = Driver.readLine().trimmed().split(' ');
      if (Words.size() == 3 && Words[0] == "touched") {
        Touched[Words[1].toInt()] = Words[2].toLongLong();
        Match(Words[1].toInt());
      } else if (Words.size() == 4 && Words[0] == "event") {
        EventAt[Words[1].toInt()] = Words[2].toDouble();
        HandlerAt[Words[1].toInt()] = Words[3].toDouble();
      } else if (Words.size() == 2 && Words[0] == "echo") {
        Echoes.push_back(Words[1].toDouble());
      }
    }
  });
  QObject::connect(&Driver, &QProcess::finished, &Application, &QCoreApplication::quit);
  Driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Driver.start(QStringLiteral("node"), {QStringLiteral(TOLVANE_WEB_BENCH_SCRIPT),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(Form.WebServer()->Port()),
                                        QStringLiteral("ws://127.0.0.1:%1/").arg(Echo.serverPort()),
                                        QString::number(Strokes)});
  QTimer::singleShot(120000, &Application, [&] { std::fprintf(stderr, "bench_web: timed out\n"); Driver.kill(); });
  TGuardedApplication::exec();

  std::vector<double> FromEvent, FromHandler;
  for (const auto &[Stroke, At] : EventAt)
    if (PaintedAt.count(Stroke) != 0) {
      FromEvent.push_back(PaintedAt[Stroke] - At);
      FromHandler.push_back(PaintedAt[Stroke] - HandlerAt[Stroke]);
    }
  if (static_cast<int>(FromEvent.size()) < Strokes || static_cast<int>(Latencies.size()) < Strokes || Echoes.size() < 30 || !PixelsChanged) {
    std::fprintf(stderr, "bench_web: %zu of %d strokes timed, %zu echoes, pixels changed: %s\n", Latencies.size(),
                 Strokes, Echoes.size(), PixelsChanged ? "yes" : "no");
    return 1;
  }
  const double EchoMedian = Percentile(Echoes, 0.5);
  const double Median = Percentile(FromEvent, 0.5);
  std::printf("platform %s, surface %dx%d, %d strokes of 20 points\n", qPrintable(QGuiApplication::platformName()),
              Form.SurfaceSize().width(), Form.SurfaceSize().height(), Strokes);
  std::printf("%-44s %9s %9s\n", "", "median", "p95");
  std::printf("%-44s %7.2f ms %6.2f ms\n", "touch event in the page -> pixels in window", Median,
              Percentile(FromEvent, 0.95));
  std::printf("%-44s %7.2f ms %6.2f ms\n", "  of which: page's handler -> pixels", Percentile(FromHandler, 0.5),
              Percentile(FromHandler, 0.95));
  std::printf("%-44s %7.2f ms %6.2f ms\n", "touch sent to Chromium (CDP) -> pixels", Percentile(Latencies, 0.5),
              Percentile(Latencies, 0.95));
  std::printf("%-44s %7.2f ms %6.2f ms\n", "WebSocket echo round trip (baseline)", EchoMedian,
              Percentile(Echoes, 0.95));
  std::printf("target: median <= 2 x echo + 16.7 ms = %.2f ms: %s\n", 2 * EchoMedian + 16.7,
              Median <= 2 * EchoMedian + 16.7 ? "met" : "missed");
  return 0;
}
