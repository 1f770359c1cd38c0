// SPDX-License-Identifier: GPL-3.0-or-later
// The board on every device, through the drawing page: the real main window (offscreen or
// on a display) serves its page on loopback, with an open board; board_join_bench.js drives
// Chromium. This program loads the boards it asks for ("board N": N points of drawn
// strokes, DrawnStrokes.h), issues watch tokens ("watch"), tells when it last kept an
// action and then painted it ("painted"), and answers "ready"; the script measures and
// prints the figures: join time and bytes for boards of 10k, 100k and 1M points, and a
// drawer's stroke reaching the desktop's pixels and 1 and 16 watching pages, beside a
// WebSocket echo.
// Usage: [taskset -c 0-1] bench_board_join [STROKES] (default 30). Needs node,
// tests/node_modules and chromium; see board_join_bench.js for the CPUs the browsers take.
#include "DrawnStrokes.h"

#include "WebEcho.h"
#include "board/Board.h"
#include "formMain.h"
#include "ui/Viewport3D.h"
#include "ui/GuardedApplication.h"
#include "web/WebServer.h"

#include <QProcess>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv) {
  const int Strokes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 30;
  TGuardedApplication Application(argc, argv);

  TWebOptions Web = TWebOptions::Loopback();
  // Every page here comes from 127.0.0.1, where 17 phones would have addresses of their own.
  Web.Settings.MaxPerAddress = Web.Settings.MaxSessions;
  Web.Settings.MaxConnectionsPerAddress = Web.Settings.MaxConnections;
  TfrmMain Form(TTetheringSettings::Loopback(),
                TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false},
                nullptr, Web);
  Form.show();

  TWebEcho Echo;

  // The wall clock in milliseconds, as the pages' performance.timeOrigin + now() reads it.
  const auto EpochMs = [] {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  double KeptAt = 0;
  double PaintedAt = 0;
  QObject::connect(Form.Board(), &TBoard::Appended, [&] {
    KeptAt = EpochMs();
    PaintedAt = 0;
  });
  QObject::connect(&Form.viewport(), &TViewport3D::Painted, [&] {
    if (KeptAt != 0 && PaintedAt == 0)
      PaintedAt = EpochMs();
  });

  QProcess Driver;
  QObject::connect(&Driver, &QProcess::readyReadStandardOutput, [&] {
    while (Driver.canReadLine()) {
      const QByteArray Line = Driver.readLine();
      const QList<QByteArray> Words = Line.trimmed().split(' ');
      if (Words.size() == 2 && Words[0] == "board") {
        const auto Actions = DrawnStrokes(Words[1].toLongLong());
        Form.Board()->Replace(Actions, true);
        Driver.write(QByteArray("ready ") + QByteArray::number(Form.Scene()->KeptPointCount()) + "\n");
      } else if (Words.size() == 1 && Words[0] == "painted") {
        Driver.write("painted " + QByteArray::number(KeptAt, 'f', 3) + ' ' + QByteArray::number(PaintedAt, 'f', 3) + "\n");
      } else if (Words.size() == 1 && Words[0] == "watch") {
        Driver.write("token " + Form.WebServer()->IssueWatchToken().toLatin1() + "\n");
      } else {
        std::fputs(Line.constData(), stdout); // the script's figures
        std::fflush(stdout);
      }
    }
  });
  // Leaves the loop without closing the window: closing would ask to save the board.
  int Status = 1;
  QObject::connect(&Driver, &QProcess::finished, &Application, [&](int Code) {
    Status = Code;
    QCoreApplication::exit(0);
  });
  Driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Driver.start(QStringLiteral("node"), {QStringLiteral(TOLVANE_BOARD_JOIN_BENCH_SCRIPT),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(Form.WebServer()->Port()),
                                        QStringLiteral("ws://127.0.0.1:%1/").arg(Echo.Port()),
                                        QString::number(Strokes)});
  QTimer::singleShot(900000, &Application, [&] { std::fprintf(stderr, "bench_board_join: timed out\n"); Driver.kill(); });
  TGuardedApplication::exec();
  std::printf("platform %s, desktop surface %dx%d\n", qPrintable(QGuiApplication::platformName()),
              Form.SurfaceSize().width(), Form.SurfaceSize().height());
  return Status;
}
