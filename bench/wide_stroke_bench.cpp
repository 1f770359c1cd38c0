// SPDX-License-Identifier: GPL-3.0-or-later
// One kept stroke at pen widths 2 to 20000 and 1k to 250k points on 1600 x 1000: the scene's
// render through TPainterCanvas (the path the desktop's cache and tolvane-render both draw
// through), and what the retained canvas keeps of it beside its picture. A program of its own, not Google
// Benchmark: a slow case renders a growing prefix of its points until it has taken a second,
// and its full time is projected from the segments that prefix drew and the segments the
// whole stroke draws, so the table prints in minutes, not hours.
#include "scene/uScene.h"
#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr int cWidth = 1600;
constexpr int cHeight = 1000;
constexpr double cPrefixSeconds = 1.0;

TSceneAction Setting(TSceneActionType Kind, std::uint64_t Data) {
  TSceneAction Action;
  Action.Action = Kind;
  Action.Data = Data;
  return Action;
}

// A hand-drawn stroke of Points points: a wander of steps up to 3 pixels from the middle,
// kept on the surface. Count points of it.
TSceneAction Wander(std::uint32_t Points, std::uint32_t Count) {
  std::mt19937 Random(7);
  std::uniform_real_distribution<float> Move(-3.0F / cWidth, 3.0F / cWidth);
  TSceneAction Action;
  Action.Action = TSceneActionType::saFreehand;
  TPointF Point{0.3F, 0.4F};
  for (std::uint32_t idx = 0; idx < Points; ++idx) {
    if (idx < Count)
      Action.Points.push_back(Point);
    Point = {std::clamp(Point.X + Move(Random), 0.0F, 1.0F), std::clamp(Point.Y + Move(Random), 0.0F, 1.0F)};
  }
  Action.PointCount = Count;
  return Action;
}

void Build(TScene &Scene, std::uint64_t PenWidth, std::uint32_t Points, std::uint32_t Count) {
  Scene.Clear();
  Scene.AddAction(Setting(TSceneActionType::saPenWidth, PenWidth));
  Scene.AddAction(Setting(TSceneActionType::saStrokeColor, 0xFF2060C0U));
  Scene.AddAction(Wander(Points, Count));
}

// Counts the segments a render draws, drawing none.
class TCountingCanvas final : public TCanvas {
public:
  [[nodiscard]] int Width() const override { return cWidth; }
  [[nodiscard]] int Height() const override { return cHeight; }
  void ClearRect(const TRectF &, TAlphaColor) override {}
  void DrawLine(const TPointF &, const TPointF &, float) override { ++Lines; }
  std::size_t Lines = 0;
};

std::size_t Segments(TScene &Scene) {
  TCountingCanvas Canvas;
  Scene.Render(Canvas, {0, 0, cWidth, cHeight});
  return Canvas.Lines;
}

double RenderSeconds(TScene &Scene, QImage &Image) {
  const auto Start = std::chrono::steady_clock::now();
  QPainter Painter(&Image);
  TPainterCanvas Canvas(Painter, cWidth, cHeight);
  Scene.Render(Canvas, {0, 0, cWidth, cHeight});
  Canvas.EndPaint();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// What the retained canvas keeps of the stroke beside its picture, in bytes, once drawn (on
// its workers when long).
std::size_t KeptBytes(TScene &Scene, QImage &Image) {
  TRetainedCanvas Canvas;
  for (int Paint = 0; Paint < 64; ++Paint) {
    QPainter Painter(&Image);
    Canvas.BeginPaint(Painter, cWidth, cHeight);
    Scene.Render(Canvas, {0, 0, cWidth, cHeight});
    Canvas.EndPaint();
    if (Canvas.Crisp())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Canvas.Memory().Items + Canvas.Memory().Checkpoints;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QGuiApplication App(argc, argv);
  constexpr std::array<std::uint64_t, 5> cPenWidths{2, 50, 500, 2000, 20000};
  constexpr std::array<std::uint32_t, 3> cPointCounts{1000, 100000, 250000};
  QImage Image(cWidth, cHeight, QImage::Format_ARGB32_Premultiplied);
  TScene Scene;
  std::printf("one stroke on %d x %d, render through TPainterCanvas; * projected from a prefix\n", cWidth, cHeight);
  std::printf("%8s %8s %14s %12s %16s\n", "width", "points", "render ms", "ms/1k pts", "kept KiB");
  for (const auto PenWidth : cPenWidths)
    for (const auto Points : cPointCounts) {
      Build(Scene, PenWidth, Points, Points);
      const std::size_t Drawn = Segments(Scene);
      const std::size_t Bytes = KeptBytes(Scene, Image);
      // A stroke one fill stands for is timed whole; a prefix of it may draw its segments.
      std::uint32_t Count = Drawn <= 1000 ? Points : 1000;
      double Seconds = 0;
      std::size_t PrefixDrawn = 0;
      for (;;) {
        Build(Scene, PenWidth, Points, Count);
        PrefixDrawn = Segments(Scene);
        Seconds = RenderSeconds(Scene, Image);
        if (Count == Points || Seconds >= cPrefixSeconds)
          break;
        Count = std::min(Points, Count * 4);
      }
      const double Total = Count == Points ? Seconds * 1e3
                                           : Seconds * 1e3 * static_cast<double>(Drawn) / static_cast<double>(PrefixDrawn);
      const double PerThousand = Total / Points * 1000.0;
      std::printf("%8llu %8u %13.1f%s %12.3f %16.1f\n", static_cast<unsigned long long>(PenWidth), Points, Total,
                  Count == Points ? " " : "*", PerThousand, static_cast<double>(Bytes) / 1024.0);
      std::fflush(stdout);
    }
  return 0;
}
