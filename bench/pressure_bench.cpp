// SPDX-License-Identifier: GPL-3.0-or-later
// What a pen's stroke with widths costs the desktop beside the same stroke without them: its
// bytes decoded into a fresh record, kept in the drawing, and drawn on 1920 x 1080 through
// TPainterCanvas, at pen width 8 and pressure going up and down along it.
#include "BenchRatio.h"

#include "scene/uScene.h"
#include "ui/canvas/PainterCanvas.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int cWidth = 1920;
constexpr int cHeight = 1080;
constexpr std::int64_t cPoints[] = {100, 1000, 10000};

// A smoothed pen stroke: a wave back and forth over the surface, about two pixels a point.
TSceneAction PenStroke(std::int64_t Count, bool Widths) {
  TSceneAction Action;
  Action.Action = TSceneActionType::saFreehand;
  double X = 100;
  double Direction = 1;
  for (std::int64_t idx = 0; idx < Count; ++idx) {
    X += 2 * Direction;
    if (X > cWidth - 100 || X < 100)
      Direction = -Direction;
    const double Y = cHeight / 2.0 + 300 * std::sin(static_cast<double>(idx) / 150) + static_cast<double>(idx % 4000) / 10;
    Action.Points.push_back({static_cast<float>(X / cWidth), static_cast<float>(Y / cHeight)});
    if (Widths)
      Action.Widths.push_back(static_cast<float>(0.15 + 0.85 * (0.5 + 0.5 * std::sin(static_cast<double>(idx) / 40))));
  }
  Action.PointCount = static_cast<std::uint32_t>(Count);
  return Action;
}

std::vector<std::uint8_t> Encoded(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Stream.TakeBytes();
}

// Decode, keep, draw: what a new stroke costs the desktop, less the window's own paint.
void Stroke(benchmark::State &State, bool Widths) {
  const auto Bytes = Encoded(PenStroke(State.range(0), Widths));
  QImage Image(cWidth, cHeight, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  const TSceneAction Pen{TSceneActionType::saPenWidth, 8, {}, 0};
  for (auto _ : State) {
    TPointerStream Stream(Bytes);
    TSceneAction Action;
    TScene::ActionFromStream(Action, Stream);
    TScene Scene;
    Scene.AddAction(Pen);
    Scene.AddAction(Action);
    QPainter Painter(&Image);
    TPainterCanvas Canvas(Painter, cWidth, cHeight);
    Scene.Render(Canvas, {0, 0, 1, 1}); // the clear of one pixel: the stroke is what is measured
    Canvas.EndPaint();
    benchmark::DoNotOptimize(Image.constBits());
  }
}

void BM_PlainStroke(benchmark::State &State) { Stroke(State, false); }
void BM_PressureStroke(benchmark::State &State) { Stroke(State, true); }

void Sizes(benchmark::internal::Benchmark *Bench) {
  for (const std::int64_t Points : cPoints)
    Bench->Arg(Points);
}

BENCHMARK(BM_PlainStroke)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PressureStroke)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<BenchRatio> Ratios() {
  std::vector<BenchRatio> List;
  for (const std::int64_t Points : cPoints) {
    const std::string Size = std::to_string(Points);
    List.push_back({"BM_PressureStroke/" + Size + "/real_time", "BM_PlainStroke/" + Size + "/real_time",
                    "a stroke of " + Size + " points with widths / without", 2.0});
  }
  return List;
}

const bool cRegistered = RegisterBenchRatios(Ratios());

} // namespace
