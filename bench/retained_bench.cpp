// SPDX-License-Identifier: GPL-3.0-or-later
// Painting large drawings: the scene's full render through TPainterCanvas beside a raw
// QPainter::drawLine loop over the same segments and pens on 1920 x 1080, and the retained
// canvas's paint after a new stroke (of the whole surface, and of the stroke's area as the
// desktop's window paints it) and after an undo beside a full replay, up to the 4M-point
// limit on 1920 x 1080 and 3840 x 2160.
#include "BenchRatio.h"

#include "scene/uScene.h"
#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr int cWidth = 1920;
constexpr int cHeight = 1080;
constexpr int cStrokePoints = 100;

// A hand-drawn stroke: a wander of small steps from a random start.
TSceneAction Wander(std::mt19937 &Random) {
  std::uniform_real_distribution<float> Start(0.05F, 0.95F);
  std::uniform_real_distribution<float> Move(-0.004F, 0.004F);
  TSceneAction Action;
  Action.Action = TSceneActionType::saFreehand;
  TPointF Point{Start(Random), Start(Random)};
  for (int idx = 0; idx < cStrokePoints; ++idx) {
    Action.Points.push_back(Point);
    Point = {Point.X + Move(Random), Point.Y + Move(Random)};
  }
  Action.PointCount = cStrokePoints;
  return Action;
}

TSceneAction Setting(TSceneActionType Kind, std::uint64_t Data) {
  TSceneAction Action;
  Action.Action = Kind;
  Action.Data = Data;
  return Action;
}

// Points strokes of 100 points, each in its own colour, at one pen width.
void Fill(TScene &Scene, std::int64_t Points, std::uint64_t PenWidth) {
  std::mt19937 Random(42);
  Scene.AddAction(Setting(TSceneActionType::saPenWidth, PenWidth));
  for (std::int64_t Drawn = 0; Drawn < Points; Drawn += cStrokePoints) {
    Scene.AddAction(Setting(TSceneActionType::saStrokeColor, 0xFF000000U | (Random() & 0xFFFFFFU)));
    Scene.AddAction(Wander(Random));
  }
}

std::int64_t SegmentsOf(std::int64_t Points) { return Points / cStrokePoints * (cStrokePoints - 1); }

void SetSegmentTime(benchmark::State &State, std::int64_t Segments) {
  // Seconds per segment, shown in microseconds by the console.
  State.counters["per_segment"] = benchmark::Counter(
      static_cast<double>(Segments), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const TRectF cFullRect{0, 0, cWidth, cHeight};

QImage Surface() { return QImage(cWidth, cHeight, QImage::Format_ARGB32_Premultiplied); }

void RenderDirect(TScene &Scene, QImage &Image) {
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, cWidth, cHeight);
  Scene.Render(Canvas, cFullRect);
  Canvas.EndPaint();
}

// A 16:9 surface Height pixels high, for the retained benchmarks.
QImage Surface(std::int64_t Height) {
  return QImage(static_cast<int>(Height * 16 / 9), static_cast<int>(Height), QImage::Format_ARGB32_Premultiplied);
}

TRectF RectOf(const QImage &Image) {
  return {0, 0, static_cast<float>(Image.width()), static_cast<float>(Image.height())};
}

void RenderRetained(TScene &Scene, TRetainedCanvas &Canvas, QImage &Image) {
  QPainter Painter(&Image);
  Canvas.BeginPaint(Painter, Image.width(), Image.height());
  Scene.Render(Canvas, RectOf(Image));
  Canvas.EndPaint();
}

// Paints until the picture is exact: a paint of a large drawing at a new size records it in
// parts and leaves the drawing to worker threads, each asking for another paint. Longest,
// when given, is raised to the longest of those paints, in ms.
void RenderRetainedCrisp(TScene &Scene, TRetainedCanvas &Canvas, QImage &Image, double *Longest = nullptr) {
  std::mutex Mutex;
  std::condition_variable Asked;
  bool Requested = false;
  Canvas.SetRepaintRequest([&] {
    const std::scoped_lock Lock(Mutex);
    Requested = true;
    Asked.notify_all();
  });
  RenderRetained(Scene, Canvas, Image);
  while (!Canvas.Crisp()) {
    std::unique_lock Lock(Mutex);
    Asked.wait(Lock, [&] { return Requested; });
    Requested = false;
    Lock.unlock();
    const auto Start = std::chrono::steady_clock::now();
    RenderRetained(Scene, Canvas, Image);
    if (Longest != nullptr)
      *Longest = std::max(*Longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
  }
  Canvas.SetRepaintRequest({});
}

// ---- The scene's render beside raw QPainter --------------------------------------------

// Args: points, pen width.
void BM_SceneRender(benchmark::State &State) {
  TScene Scene;
  Fill(Scene, State.range(0), static_cast<std::uint64_t>(State.range(1)));
  QImage Image = Surface();
  for (auto _ : State) {
    RenderDirect(Scene, Image);
    benchmark::DoNotOptimize(Image.constBits());
  }
  SetSegmentTime(State, SegmentsOf(State.range(0)));
}

// The same segments, pens and clear, straight to QPainter: the floor for any canvas.
void BM_RawDrawLine(benchmark::State &State) {
  TScene Scene;
  Fill(Scene, State.range(0), static_cast<std::uint64_t>(State.range(1)));
  struct TStrokeLines {
    QPen Pen;
    std::vector<QPointF> Points;
  };
  std::vector<TStrokeLines> Strokes;
  QColor Color = Qt::white;
  for (const TSceneAction &Action : Scene.Actions()) {
    if (Action.Action == TSceneActionType::saStrokeColor)
      Color = QColor::fromRgba(static_cast<QRgb>(Action.Data));
    if (Action.Action != TSceneActionType::saFreehand)
      continue;
    TStrokeLines Lines{QPen(Color, static_cast<qreal>(State.range(1)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), {}};
    for (const TPointF &Point : Action.Points)
      Lines.Points.emplace_back(Point.X * cWidth, Point.Y * cHeight);
    Strokes.push_back(std::move(Lines));
  }
  QImage Image = Surface();
  for (auto _ : State) {
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.fillRect(QRect(0, 0, cWidth, cHeight), QColor::fromRgba(Scene.ClearColor()));
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const TStrokeLines &Lines : Strokes) {
      Painter.setPen(Lines.Pen);
      for (std::size_t idx = 1; idx < Lines.Points.size(); ++idx)
        Painter.drawLine(Lines.Points[idx - 1], Lines.Points[idx]);
    }
    Painter.end();
    benchmark::DoNotOptimize(Image.constBits());
  }
  SetSegmentTime(State, SegmentsOf(State.range(0)));
}

// ---- The retained canvas ---------------------------------------------------------------

// Args of the retained benchmarks: points, surface height.
// A drawing of a given size, painted once through the retained canvas.
struct TRetainedSetup {
  explicit TRetainedSetup(const benchmark::State &State) : Image(Surface(State.range(1))) {
    Fill(Scene, State.range(0), 5);
    RenderRetainedCrisp(Scene, Canvas, Image);
  }
  void Report(benchmark::State &State) const {
    const TRetainedMemory Memory = Canvas.Memory();
    State.counters["cache_MB"] = static_cast<double>(Memory.Total()) / 1e6;
    State.counters["image_MB"] = static_cast<double>(Memory.Image) / 1e6;
    State.counters["checkpoints_MB"] = static_cast<double>(Memory.Checkpoints) / 1e6;
    State.counters["items_MB"] = static_cast<double>(Memory.Items) / 1e6;
  }
  TScene Scene;
  TRetainedCanvas Canvas;
  QImage Image;
  std::mt19937 Random{7};
};

// The paint after one new 100-point stroke arrives. Its undo is put back untimed.
void BM_RetainedNewStroke(benchmark::State &State) {
  TRetainedSetup Setup(State);
  for (auto _ : State) {
    State.PauseTiming();
    Setup.Scene.AddAction(Wander(Setup.Random));
    State.ResumeTiming();
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    State.PauseTiming();
    if (Setup.Canvas.LastPath() != TRetainedPath::rpSuffix)
      State.SkipWithError("a new stroke did not draw as a suffix");
    Setup.Scene.AddAction(Setting(TSceneActionType::saUndo, 0));
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    State.ResumeTiming();
  }
  Setup.Report(State);
}

// The same, painting only the new stroke's area, as the desktop's window repaints it: the
// painter clipped to it as a widget's paint event clips it.
void BM_RetainedNewStrokeInItsArea(benchmark::State &State) {
  TRetainedSetup Setup(State);
  QPaintEngine &Engine = *Setup.Image.paintEngine();
  for (auto _ : State) {
    State.PauseTiming();
    Setup.Scene.AddAction(Wander(Setup.Random));
    const TRectF Kept = Setup.Scene.KeptArea(Setup.Scene.ActionCount() - 1, Setup.Image.width(), Setup.Image.height());
    // In whole pixels, as the paint event hands it over.
    const QRect Area = QRectF(QPointF(Kept.Left, Kept.Top), QPointF(Kept.Right, Kept.Bottom)).toAlignedRect();
    Engine.setSystemClip(QRegion(Area));
    State.ResumeTiming();
    {
      QPainter Painter(&Setup.Image);
      Setup.Canvas.BeginPaint(Painter, Setup.Image.width(), Setup.Image.height());
      Setup.Scene.Render(Setup.Canvas, {static_cast<float>(Area.left()), static_cast<float>(Area.top()),
                                        static_cast<float>(Area.right() + 1), static_cast<float>(Area.bottom() + 1)});
      Setup.Canvas.EndPaint();
    }
    State.PauseTiming();
    Engine.setSystemClip(QRegion());
    if (Setup.Canvas.LastPath() != TRetainedPath::rpSuffix || !Setup.Canvas.LastShowedCache()) {
      State.SkipWithError("a new stroke did not draw as a suffix onto the cache");
      break;
    }
    Setup.Scene.AddAction(Setting(TSceneActionType::saUndo, 0));
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    State.ResumeTiming();
  }
  Setup.Report(State);
}

// The paint after the last stroke is undone.
void BM_RetainedUndo(benchmark::State &State) {
  TRetainedSetup Setup(State);
  for (auto _ : State) {
    State.PauseTiming();
    Setup.Scene.AddAction(Wander(Setup.Random));
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    Setup.Scene.AddAction(Setting(TSceneActionType::saUndo, 0));
    State.ResumeTiming();
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    State.PauseTiming();
    if (Setup.Canvas.LastPath() != TRetainedPath::rpRestore)
      State.SkipWithError("an undo did not restore a checkpoint");
    State.ResumeTiming();
  }
  Setup.Report(State);
}

// A repaint with nothing new, as when the window shows again: the replay into the recorder,
// the comparison and the copy of the frame, which every other paint also pays.
void BM_RetainedRepaint(benchmark::State &State) {
  TRetainedSetup Setup(State);
  for (auto _ : State)
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
  Setup.Report(State);
}

// What every paint cost before: the whole drawing replayed through TPainterCanvas.
void BM_FullReplay(benchmark::State &State) {
  TScene Scene;
  Fill(Scene, State.range(0), 5);
  QImage Image = Surface(State.range(1));
  for (auto _ : State) {
    QPainter Painter(&Image);
    TPainterCanvas Canvas(Painter, Image.width(), Image.height());
    Scene.Render(Canvas, RectOf(Image));
    Canvas.EndPaint();
    benchmark::DoNotOptimize(Image.constBits());
  }
}

// The retained canvas after the surface changed size (as on entering full screen): from the
// paint at the new size to the exact picture, drawn in bands on the worker threads while the
// window's thread is free. The two sizes take turns.
void BM_RetainedNewSize(benchmark::State &State) {
  TRetainedSetup Setup(State);
  // A row less: a new size for the cache, the same work as the full replay beside it.
  QImage Other(Setup.Image.width(), Setup.Image.height() - 1, Setup.Image.format());
  Other.fill(0); // faulted in here: a fresh surface's first write is the window system's cost
  double Longest = 0;    // the longest paint on this thread until the picture is exact
  std::clock_t Cpu = 0;  // of all threads
  for (auto _ : State) {
    std::swap(Setup.Image, Other);
    const std::clock_t CpuStart = std::clock();
    const auto Start = std::chrono::steady_clock::now();
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    Longest = std::max(Longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
    if (Setup.Canvas.LastPath() != TRetainedPath::rpPending)
      State.SkipWithError("the paint at a new size did not go to the worker threads");
    RenderRetainedCrisp(Setup.Scene, Setup.Canvas, Setup.Image, &Longest);
    Cpu += std::clock() - CpuStart;
  }
  State.counters["all_threads_cpu_ms"] = benchmark::Counter(
      1000.0 * static_cast<double>(Cpu) / CLOCKS_PER_SEC, benchmark::Counter::kAvgIterations);
  State.counters["longest_paint_ms"] = Longest;
  Setup.Report(State);
}

// One device's undo of a stroke it drew long ago, while others drew after it: the board takes
// it out of the middle of the drawing, past every checkpoint. From the paint after it to the
// exact picture, with the longest paint on this thread on the way. Each round takes another
// stroke from the middle.
void BM_RetainedUndoPastCheckpoints(benchmark::State &State) {
  TRetainedSetup Setup(State);
  double Longest = 0;
  for (auto _ : State) {
    State.PauseTiming();
    // Actions: the pen width, then a colour and a stroke for each stroke.
    const std::uint32_t Strokes = (Setup.Scene.ActionCount() - 1) / 2;
    Setup.Scene.RemoveKept(1 + 2 * (Strokes / 2), 2);
    State.ResumeTiming();
    const auto Start = std::chrono::steady_clock::now();
    RenderRetained(Setup.Scene, Setup.Canvas, Setup.Image);
    Longest = std::max(Longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
    RenderRetainedCrisp(Setup.Scene, Setup.Canvas, Setup.Image, &Longest);
  }
  State.counters["longest_paint_ms"] = Longest;
  Setup.Report(State);
}

const std::vector<std::int64_t> cSizes{10'000, 100'000, 1'000'000};
// The retained canvas up to the 4M-point limit, at 1080p and 4K.
const std::vector<std::int64_t> cRetainedSizes{10'000, 100'000, 1'000'000, 4'000'000};
const std::vector<std::int64_t> cHeights{1080, 2160};

void SizesAndWidths(benchmark::internal::Benchmark *Bench) {
  for (const std::int64_t Points : cSizes)
    for (const std::int64_t Width : {1, 5})
      Bench->Args({Points, Width});
}

void SizesAndHeights(benchmark::internal::Benchmark *Bench) {
  for (const std::int64_t Height : cHeights)
    for (const std::int64_t Points : cRetainedSizes)
      Bench->Args({Points, Height});
}

BENCHMARK(BM_SceneRender)->Apply(SizesAndWidths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawDrawLine)->Apply(SizesAndWidths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullReplay)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetainedNewStroke)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetainedNewStrokeInItsArea)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetainedUndo)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetainedRepaint)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetainedNewSize)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetainedUndoPastCheckpoints)->Apply(SizesAndHeights)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<BenchRatio> Ratios() {
  std::vector<BenchRatio> List;
  for (const std::int64_t Points : cSizes) {
    const std::string Size = std::to_string(Points);
    for (const char *Width : {"1", "5"})
      List.push_back({"BM_SceneRender/" + Size + "/" + Width + "/real_time",
                      "BM_RawDrawLine/" + Size + "/" + Width + "/real_time",
                      "render " + Size + " points, width " + Width + " / raw drawLine", 1.10});
  }
  for (const std::int64_t Height : cHeights) {
    const std::string At = std::string("/").append(std::to_string(Height)).append("/real_time");
    const std::string Where = " at " + std::to_string(Height) + "p";
    for (const std::int64_t Points : cRetainedSizes) {
      const std::string Size = std::to_string(Points);
      // A 60 Hz frame is about 1 % of a full replay of a million points.
      const double Target = Points >= 1'000'000 ? 0.01 : 0;
      for (const char *Bench : {"NewStroke", "Undo"})
        List.push_back({std::string("BM_Retained") + Bench + "/" + Size + At, "BM_FullReplay/" + Size + At,
                        std::string("retained ") + Bench + " at " + Size + Where + " / full replay", Target});
    }
    // A new size in bands on two cores: at most 0.6 of one thread's full replay.
    for (const std::int64_t Points : cRetainedSizes)
      if (Points >= 100'000)
        List.push_back({"BM_RetainedNewSize/" + std::to_string(Points) + At,
                        "BM_FullReplay/" + std::to_string(Points) + At,
                        "retained new size at " + std::to_string(Points) + Where + " / full replay", 0.6});
    // An undo past the oldest checkpoint: at most 50 ms, which is 0.4 % of a full replay of
    // 4M points here.
    List.push_back({"BM_RetainedUndoPastCheckpoints/4000000" + At, "BM_FullReplay/4000000" + At,
                    "retained undo past the checkpoints at 4000000" + Where + " / full replay", 0.004});
    // Flat per stroke: at the limit within twice what it costs at 100k points.
    for (const char *Bench : {"NewStroke", "Undo"})
      List.push_back({std::string("BM_Retained") + Bench + "/4000000" + At,
                      std::string("BM_Retained") + Bench + "/100000" + At,
                      std::string("retained ") + Bench + Where + ": 4M / 100k points", 2.0});
  }
  return List;
}

const bool cRegistered = RegisterBenchRatios(Ratios());

} // namespace
