// SPDX-License-Identifier: GPL-3.0-or-later
// Touch to pixel through the drawing page: the real main window (Qt's usual platform, or
// QT_QPA_PLATFORM=offscreen) serves its page on loopback; web_bench.js opens it in Chromium
// and draws one touch stroke at a time, noting when the page's pointerdown and pointerup
// fired (the page's clock, epoch-based) and when the touch's start and end were sent to
// Chromium (the monotonic clock); this program notes when the window first painted the
// stroke's live ink and when it painted the finished stroke, and checks that pixels changed.
// The baseline, in the same run: a binary WebSocket echo round trip from the same browser to
// a plain echo server here, and the same echo sealed and opened at both ends as the page's
// messages are; and how long a reload takes to join.
// Usage: bench_web [STROKES] (default 40, at least 20). Needs node, tests/node_modules and chromium.
#include "LiveInk.h"
#include "WebEcho.h"
#include "formMain.h"
#include "scene/uScene.h"
#include "ui/GuardedApplication.h"
#include "ui/Viewport3D.h"
#include "web/WebSeal.h"
#include "web/WebServer.h"

#include <QEvent>
#include <QImage>
#include <QProcess>
#include <QTimer>

#include <chrono>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

std::int64_t MonotonicNs() { // the clock Node's process.hrtime reads
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<std::int64_t>(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
}

std::int64_t EpochMicroseconds() { // the clock the page's timestamps are on
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// Calls OnPaint as each paint of the watched widget begins.
class TPaintWatch final : public QObject {
public:
  explicit TPaintWatch(std::function<void()> OnPaint) : fOnPaint(std::move(OnPaint)) {}

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      fOnPaint();
    return QObject::eventFilter(Watched, Event);
  }

private:
  std::function<void()> fOnPaint;
};

double Percentile(std::vector<double> Values, double Share) {
  std::sort(Values.begin(), Values.end());
  return Values[static_cast<std::size_t>(Share * static_cast<double>(Values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv) {
  const int Strokes = argc > 1 ? std::max(20, std::atoi(argv[1])) : 40;
  TGuardedApplication Application(argc, argv);

  TWebOptions Web = TWebOptions::Loopback();
  TTetheringSettings Link = TTetheringSettings::Loopback();
  TfrmMain Form(Link, TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false}, nullptr, Web); // open board: no token to scan
  Form.show();

  TWebEcho Echo;

  // The page's seal against the desktop's, with keys both know.
  QWebSocketServer SealedEcho(QStringLiteral("sealed echo"), QWebSocketServer::NonSecureMode);
  SealedEcho.listen(QHostAddress::LocalHost, 0);
  std::vector<std::pair<std::unique_ptr<QWebSocket>, std::unique_ptr<TWebSeal>>> SealedSockets;
  QObject::connect(&SealedEcho, &QWebSocketServer::newConnection, [&] {
    auto &[Socket, Seal] = SealedSockets.emplace_back(SealedEcho.nextPendingConnection(),
                                                       std::make_unique<TWebSeal>(QByteArray(32, 'e'), QByteArray(32, 'b')));
    QObject::connect(Socket.get(), &QWebSocket::binaryMessageReceived, Socket.get(),
                     [Socket = Socket.get(), Seal = Seal.get()](const QByteArray &Bytes) {
                       if (const auto Opened = Seal->Open(Bytes))
                         Socket->sendBinaryMessage(Seal->Seal(TSealedKind::skBytes, Opened->Payload));
                     });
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
      PaintedAt[Stroke] = static_cast<double>(EpochMicroseconds()) / 1000.0;
      if (Stroke == 1 || Stroke == Strokes) { // not timed: the stroke is really there
        const QImage Shot = Form.viewport().grab().toImage();
        const double Y = 0.2 + 0.6 * Stroke / Strokes; // where web_bench.js drew it
        PixelsChanged = PixelsChanged && Shot.pixelColor(Shot.width() / 2, static_cast<int>(Y * Shot.height())) !=
                                             QColor(0, 128, 0);
      }
      Match(Stroke);
    });
  });

  // The stroke's live ink: the overlay is shown, and paints, once it holds a point. Ink
  // painted after the scene holds 3 * i actions is stroke i + 1's (stroke i's went with its
  // freehand action).
  std::map<int, std::int64_t> Pressed, Inked;
  std::map<int, double> DownAt, DownHandlerAt, InkSentAt, InkedAt;
  bool InkShown = true;
  const auto MatchInk = [&](int Stroke) {
    if (Pressed.count(Stroke) != 0 && Inked.count(Stroke) != 0)
      Driver.write(QByteArray("inked ") + QByteArray::number(Stroke) + "\n");
  };
  TPaintWatch InkWatch([&] {
    const int Stroke = static_cast<int>(Form.Scene()->ActionCount() / 3) + 1;
    if (Form.LiveInk().Overlay().Empty() || Inked.count(Stroke) != 0 || Stroke > Strokes)
      return;
    Inked[Stroke] = -1; // noted once its paint has returned, as the stroke's above
    QTimer::singleShot(0, &Form, [&, Stroke] {
      Inked[Stroke] = MonotonicNs();
      InkedAt[Stroke] = static_cast<double>(EpochMicroseconds()) / 1000.0;
      if (Stroke == 1) { // not timed: the ink is really there, where the stroke began
        const QImage Shot = Form.viewport().grab().toImage();
        const double Y = 0.2 + 0.6 * Stroke / Strokes;
        InkShown = Shot.pixelColor(static_cast<int>(0.2 * Shot.width()), static_cast<int>(Y * Shot.height())) !=
                   QColor(0, 128, 0);
      }
      MatchInk(Stroke);
    });
  });
  Form.LiveInk().Overlay().installEventFilter(&InkWatch);

  std::vector<double> Echoes, SealedEchoes, Joins;
  QObject::connect(&Driver, &QProcess::readyReadStandardOutput, [&] {
    while (Driver.canReadLine()) {
      const QList<QByteArray> Words = Driver.readLine().trimmed().split(' ');
      if (Words.size() == 3 && Words[0] == "touched") {
        Touched[Words[1].toInt()] = Words[2].toLongLong();
        Match(Words[1].toInt());
      } else if (Words.size() == 3 && Words[0] == "pressed") {
        Pressed[Words[1].toInt()] = Words[2].toLongLong();
        MatchInk(Words[1].toInt());
      } else if (Words.size() == 5 && Words[0] == "down") {
        DownAt[Words[1].toInt()] = Words[2].toDouble();
        DownHandlerAt[Words[1].toInt()] = Words[3].toDouble();
        InkSentAt[Words[1].toInt()] = Words[4].toDouble();
      } else if (Words.size() == 4 && Words[0] == "event") {
        EventAt[Words[1].toInt()] = Words[2].toDouble();
        HandlerAt[Words[1].toInt()] = Words[3].toDouble();
      } else if (Words.size() == 2 && Words[0] == "echo") {
        Echoes.push_back(Words[1].toDouble());
      } else if (Words.size() == 2 && Words[0] == "sealed-echo") {
        SealedEchoes.push_back(Words[1].toDouble());
      } else if (Words.size() == 2 && Words[0] == "join") {
        Joins.push_back(Words[1].toDouble());
      }
    }
  });
  // Leaves the loop without closing the window: closing would ask to save the drawn board.
  QObject::connect(&Driver, &QProcess::finished, &Application, [] { QCoreApplication::exit(0); });
  Driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Driver.start(QStringLiteral("node"), {QStringLiteral(TOLVANE_WEB_BENCH_SCRIPT),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(Form.WebServer()->Port()),
                                        QStringLiteral("ws://127.0.0.1:%1/").arg(Echo.Port()),
                                        QStringLiteral("ws://127.0.0.1:%1/").arg(SealedEcho.serverPort()),
                                        QString::number(Strokes)});
  QTimer::singleShot(120000, &Application, [&] { std::fprintf(stderr, "bench_web: timed out\n"); Driver.kill(); });
  TGuardedApplication::exec();

  std::vector<double> FromEvent, FromHandler;
  for (const auto &[Stroke, At] : EventAt)
    if (PaintedAt.count(Stroke) != 0) {
      FromEvent.push_back(PaintedAt[Stroke] - At);
      FromHandler.push_back(PaintedAt[Stroke] - HandlerAt[Stroke]);
    }
  std::vector<double> InkFromPress, InkFromDown, InkFromDownHandler, InkSent;
  for (const auto &[Stroke, At] : DownAt)
    if (InkedAt.count(Stroke) != 0 && Pressed.count(Stroke) != 0) {
      InkFromDown.push_back(InkedAt[Stroke] - At);
      InkFromDownHandler.push_back(InkedAt[Stroke] - DownHandlerAt[Stroke]);
      InkSent.push_back(InkSentAt[Stroke] - At);
      InkFromPress.push_back(static_cast<double>(Inked[Stroke] - Pressed[Stroke]) / 1e6);
    }
  if (static_cast<int>(FromEvent.size()) < Strokes || static_cast<int>(Latencies.size()) < Strokes ||
      static_cast<int>(InkFromDown.size()) < Strokes || Echoes.size() < 30 || SealedEchoes.size() < 30 || Joins.empty() ||
      !PixelsChanged || !InkShown) {
    std::fprintf(stderr, "bench_web: %zu of %d strokes timed, %zu of their ink, %zu echoes, %zu sealed, %zu joins, pixels changed: %s, ink shown: %s\n",
                 Latencies.size(), Strokes, InkFromDown.size(), Echoes.size(), SealedEchoes.size(), Joins.size(),
                 PixelsChanged ? "yes" : "no", InkShown ? "yes" : "no");
    return 1;
  }
  const double EchoMedian = Percentile(Echoes, 0.5);
  const double Median = Percentile(FromEvent, 0.5);
  const auto Row = [](const char *What, const std::vector<double> &Values) {
    std::printf("%-48s %7.2f ms %6.2f ms\n", What, Percentile(Values, 0.5), Percentile(Values, 0.95));
  };
  std::printf("platform %s, surface %dx%d, %d strokes of 20 points\n", qPrintable(QGuiApplication::platformName()),
              Form.SurfaceSize().width(), Form.SurfaceSize().height(), Strokes);
  std::printf("%-48s %9s %9s\n", "", "median", "p95");
  Row("first ink: touch down in the page -> pixels", InkFromDown);
  Row("  of which: page's handler begins -> pixels", InkFromDownHandler);
  Row("  touch down in the page -> its first point sent", InkSent);
  Row("first ink: touch sent to Chromium (CDP) -> pixels", InkFromPress);
  Row("finished: touch event in the page -> pixels", FromEvent);
  Row("  of which: page's handler -> pixels", FromHandler);
  Row("finished: touch sent to Chromium (CDP) -> pixels", Latencies);
  Row("WebSocket echo round trip (baseline)", Echoes);
  Row("  the same, sealed and opened at both ends", SealedEchoes);
  Row("join: a reload until the page says Connected", Joins);
  std::printf("target: finished median <= 2 x echo + 16.7 ms = %.2f ms: %s\n", 2 * EchoMedian + 16.7,
              Median <= 2 * EchoMedian + 16.7 ? "met" : "missed");
  std::printf("target: first ink median <= 8 ms: %s\n", Percentile(InkFromDown, 0.5) <= 8 ? "met" : "missed");
  const double SealedMedian = Percentile(SealedEchoes, 0.5);
  std::printf("target: sealed echo median <= 2 x echo + 1 ms = %.2f ms: %s\n", 2 * EchoMedian + 1,
              SealedMedian <= 2 * EchoMedian + 1 ? "met" : "missed");
  return 0;
}
