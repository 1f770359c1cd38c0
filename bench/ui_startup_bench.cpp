// SPDX-License-Identifier: GPL-3.0-or-later
// Startup and memory of the desktop window: time from process start to the first paint of
// TfrmMain, and resident memory when idle and while showing a 1M-point scene.
//
// Run without arguments: it starts itself again as a child a number of times (--child),
// each child builds the real main window as TolvaneDesktop does and reports when its first
// paint has finished. The platform is Qt's usual choice (set QT_QPA_PLATFORM=offscreen on a
// machine without a display).
#include "formMain.h"
#include "scene/uScene.h"
#include "ui/GuardedApplication.h"
#include "ui/Viewport3D.h"

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int cRuns = 10;
constexpr std::uint32_t cScenePoints = 1'000'000;
constexpr auto cSettle = std::chrono::milliseconds(500);

std::int64_t MonotonicNs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return std::int64_t{Now.tv_sec} * 1'000'000'000 + Now.tv_nsec;
}

long ResidentKiB() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmRSS:", 0) == 0)
      return std::stol(Line.substr(6));
  return -1;
}

TSceneAction BigStroke() {
  TSceneAction Stroke;
  Stroke.Action = TSceneActionType::saFreehand;
  Stroke.Points.resize(cScenePoints);
  Stroke.PointCount = cScenePoints;
  std::mt19937 Random(42);
  std::uniform_real_distribution<float> Step(-0.01F, 0.01F);
  TPointF At{0.5F, 0.5F};
  for (auto &Point : Stroke.Points) {
    At.X = std::clamp(At.X + Step(Random), 0.0F, 1.0F);
    At.Y = std::clamp(At.Y + Step(Random), 0.0F, 1.0F);
    Point = At;
  }
  return Stroke;
}

/// One child: the program's startup, then the measurements, printed as "key value" lines.
int RunChild(int argc, char **argv) {
  TGuardedApplication Application(argc, argv);
  TfrmMain Form;
  TfrmMain *frmMain = &Form;
  TViewport3D &Viewport = frmMain->viewport();
  TScene BigScene;
  std::int64_t BigPaintNs = 0;

  // Wraps the form's own paint handler to see when the first paint has finished. The
  // scene reaches the form only through the tethering link; for the 1M-point figures the
  // surface shows a scene of the benchmark's own, through the same render.
  QObject::disconnect(&Viewport, &TViewport3D::Paint, frmMain, nullptr);
  bool Painted = false;
  bool ShowBigScene = false;
  QObject::connect(&Viewport, &TViewport3D::Paint, frmMain, [&](TCanvas &Canvas, const TRectF &ARect) {
    if (ShowBigScene)
      BigScene.Render(Canvas, ARect);
    else
      frmMain->viewportPaint(Canvas, ARect);
    if (Painted)
      return;
    Painted = true;
    std::printf("first-paint-ns %lld\n", static_cast<long long>(MonotonicNs()));
    std::fflush(stdout);
    QTimer::singleShot(cSettle, [&] {
      std::printf("rss-idle-kib %ld\n", ResidentKiB());
      {
        const TSceneAction Stroke = BigStroke();
        BigScene.AddAction(Stroke);
      } // the scene keeps its own copy
      ShowBigScene = true;
      const auto Start = MonotonicNs();
      Viewport.repaint();
      BigPaintNs = MonotonicNs() - Start;
      QTimer::singleShot(cSettle, [&] {
        std::printf("rss-1m-kib %ld\npaint-1m-ns %lld\n", ResidentKiB(), static_cast<long long>(BigPaintNs));
        std::fflush(stdout);
        frmMain->close();
      });
    });
  });
  // A window that never paints (no window manager taking it, say) ends the run unreported.
  QTimer::singleShot(std::chrono::seconds(20), [] { QCoreApplication::exit(1); });
  frmMain->show();
  return TGuardedApplication::exec();
}

struct TChildReport {
  double StartupMs = -1;
  long IdleKiB = -1;
  long SceneKiB = -1;
  double PaintMs = -1;
};

TChildReport RunOnce(const char *Self) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) // the child gets only its stdout
    return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  char Child[] = "--child";
  char *Args[] = {const_cast<char *>(Self), Child, nullptr};
  pid_t Pid = 0;
  const auto Start = MonotonicNs();
  const int Spawned = posix_spawn(&Pid, Self, &Actions, nullptr, Args, environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  if (Spawned != 0) {
    close(Pipe[0]);
    return {};
  }
  std::string Output;
  char Buffer[256];
  // Up to the last figure, not to end of file: helpers Qt may start (a D-Bus session on X11)
  // can keep the child's stdout open after it exits.
  for (ssize_t Got; Output.find("paint-1m-ns") == std::string::npos &&
                    (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Output.append(Buffer, static_cast<std::size_t>(Got));
  while (!Output.empty() && Output.back() != '\n' &&
         read(Pipe[0], Buffer, 1) == 1) // the rest of the last line
    Output.push_back(Buffer[0]);
  close(Pipe[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);

  TChildReport Report;
  long long FirstPaint = 0;
  long long PaintNs = 0;
  for (const char *Line = Output.c_str(); *Line != '\0';) {
    std::sscanf(Line, "first-paint-ns %lld", &FirstPaint);
    std::sscanf(Line, "rss-idle-kib %ld", &Report.IdleKiB);
    std::sscanf(Line, "rss-1m-kib %ld", &Report.SceneKiB);
    std::sscanf(Line, "paint-1m-ns %lld", &PaintNs);
    const char *Next = std::strchr(Line, '\n');
    Line = Next != nullptr ? Next + 1 : Line + std::strlen(Line);
  }
  if (FirstPaint > 0)
    Report.StartupMs = static_cast<double>(FirstPaint - Start) / 1e6;
  Report.PaintMs = static_cast<double>(PaintNs) / 1e6;
  return Report;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values.empty() ? -1 : Values[Values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
    return RunChild(argc, argv);

  std::vector<double> Startup, Paint, Idle, Scene;
  for (int Run = 0; Run < cRuns; ++Run) {
    const TChildReport Report = RunOnce("/proc/self/exe");
    if (Report.StartupMs < 0 || Report.SceneKiB < 0) {
      std::fprintf(stderr, "run %d reported nothing: is there a display (or QT_QPA_PLATFORM=offscreen)?\n", Run);
      return 1;
    }
    std::fprintf(stderr, "run %d: first paint after %.1f ms\n", Run, Report.StartupMs);
    Startup.push_back(Report.StartupMs);
    Paint.push_back(Report.PaintMs);
    Idle.push_back(static_cast<double>(Report.IdleKiB) / 1024.0);
    Scene.push_back(static_cast<double>(Report.SceneKiB) / 1024.0);
  }
  const char *Platform = std::getenv("QT_QPA_PLATFORM");
  std::printf("TfrmMain on %s, %d runs (median, min .. max):\n", Platform ? Platform : "the default platform", cRuns);
  const auto Row = [](const char *What, const std::vector<double> &Values, const char *Unit) {
    std::printf("  %-44s %8.1f %s   (%.1f .. %.1f)\n", What, Median(Values), Unit,
                *std::min_element(Values.begin(), Values.end()), *std::max_element(Values.begin(), Values.end()));
  };
  Row("process start to first paint finished", Startup, "ms");
  Row("resident memory, idle after first paint", Idle, "MiB");
  Row("resident memory, showing a 1M-point scene", Scene, "MiB");
  Row("one paint of the 1M-point scene", Paint, "ms");
  return 0;
}
