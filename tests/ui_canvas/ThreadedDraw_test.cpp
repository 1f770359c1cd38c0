// SPDX-License-Identifier: GPL-3.0-or-later
// Long draws of the retained canvas on worker threads: the stand-in shown meanwhile, what
// arrives meanwhile, and the exact picture at the end, byte for byte a full replay on one
// thread, seams between bands included.
#include "CanvasTestSupport.h"

#include "ui/canvas/DrawWorkers.h"
#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <random>

namespace {

using enum TSceneActionType;
using enum TRetainedPath;

// A draw on two threads finishes within milliseconds here; the bound only ends a hang.
constexpr auto cReadyWithin = std::chrono::seconds(60);

class ThreadedDrawTest : public ::testing::Test {
protected:
  ThreadedDrawTest() {
    fRetained.SetWorkers(fWorkers);
    fRetained.SetAsyncCost(cAsync);
    fRetained.SetRepaintRequest(Counter());
    Resize(160, 120);
  }

  void Resize(int Width, int Height, double Dpr = 1, QImage::Format Format = QImage::Format_ARGB32_Premultiplied) {
    fWidth = Width;
    fHeight = Height;
    fDpr = Dpr;
    fSurface = QImage(static_cast<int>(Width * Dpr), static_cast<int>(Height * Dpr), Format);
    fSurface.setDevicePixelRatio(Dpr);
    fSurface.fill(0xFF5A1F3C);
  }

  // A repaint request that counts the requests.
  std::function<void()> Counter() {
    return [this] {
      const std::scoped_lock Lock(fMutex);
      ++fRequests;
      fRequested.notify_all();
    };
  }

  TRetainedPath Paint() {
    QPainter Painter(&fSurface);
    fRetained.BeginPaint(Painter, fWidth, fHeight);
    fScene.Render(fRetained, {0, 0, static_cast<float>(fWidth), static_cast<float>(fHeight)});
    fRetained.EndPaint();
    return fRetained.LastPath();
  }

  // What one TPainterCanvas on one thread paints of the scene now.
  [[nodiscard]] QImage Reference() {
    QImage Image(fSurface.size(), fSurface.format());
    Image.setDevicePixelRatio(fDpr);
    Image.fill(0xFF5A1F3C);
    QPainter Painter(&Image);
    TPainterCanvas Canvas(Painter, fWidth, fHeight);
    fScene.Render(Canvas, {0, 0, static_cast<float>(fWidth), static_cast<float>(fHeight)});
    Canvas.EndPaint();
    return Image;
  }

  // Waits for the canvas to ask for a repaint after Seen requests, then paints.
  [[nodiscard]] testing::AssertionResult PaintWhenReady(int Seen) {
    std::unique_lock Lock(fMutex);
    if (!fRequested.wait_for(Lock, cReadyWithin, [&] { return fRequests > Seen; }))
      return testing::AssertionFailure() << "no repaint asked for within " << cReadyWithin.count() << " s";
    Lock.unlock();
    Paint();
    if (!fRetained.Crisp())
      return testing::AssertionFailure() << "the picture is still a stand-in";
    return testing::AssertionSuccess();
  }

  int Requests() {
    const std::scoped_lock Lock(fMutex);
    return fRequests;
  }

  // Paints as asked until the picture is exact: a job on the workers, and one that follows
  // it for what came meanwhile, each take paints of their own.
  [[nodiscard]] testing::AssertionResult PaintUntilCrisp(int Seen) {
    for (int Paints = 0; !fRetained.Crisp(); ++Paints) {
      if (Paints == 1000)
        return testing::AssertionFailure() << "still a stand-in after 1000 paints";
      std::unique_lock Lock(fMutex);
      if (!fRequested.wait_for(Lock, cReadyWithin, [&] { return fRequests > Seen; }))
        return testing::AssertionFailure() << "no repaint asked for within " << cReadyWithin.count() << " s";
      Seen = fRequests;
      Lock.unlock();
      Paint();
    }
    return testing::AssertionSuccess();
  }

  [[nodiscard]] QImage OldPictureScaled(const QImage &Before) const {
    QImage Scaled = Before.scaled(fSurface.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    Scaled.setDevicePixelRatio(fDpr);
    return Scaled;
  }

  void ExpectExact() { EXPECT_EQ(ImageDifference(fSurface, Reference()), ""); }

  void Add(const TSceneAction &Action) { fScene.AddAction(Action); }

  // A wandering stroke in its own colour and width, some translucent, some very wide, so
  // that strokes cross every band's edges and overlap with antialiased borders.
  void AddStroke(std::mt19937 &Random, int Points) {
    std::uniform_real_distribution<float> Start(0.0F, 1.0F);
    std::uniform_real_distribution<float> Move(-0.08F, 0.08F);
    const std::uint64_t Widths[] = {0, 1, 3, 5, 9, 23};
    Add(MakeAction(saStrokeColor, (Random() % 4 == 0) ? (Random() & 0x7FFFFFFFU) : (Random() | 0xFF000000U)));
    Add(MakeAction(saPenWidth, Widths[Random() % 6]));
    TSceneAction Action = MakeAction(saFreehand);
    TPointF Point{Start(Random), Start(Random)};
    for (int idx = 0; idx < Points; ++idx) {
      Action.Points.push_back(Point);
      Point = {Point.X + Move(Random), Point.Y + Move(Random)};
    }
    if (Random() % 10 == 0)
      Action.Points[Action.Points.size() / 2].Y = std::numeric_limits<float>::quiet_NaN();
    Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
    Add(Action);
  }

  void AddDrawing(unsigned Seed, int Strokes, int Points) {
    std::mt19937 Random(Seed);
    for (int idx = 0; idx < Strokes; ++idx)
      AddStroke(Random, Points);
  }

  // More segments than a stroke here holds, fewer than the drawings here hold.
  static constexpr std::size_t cAsync = 306;

  // First, so they go last: a draw still running when a test ends may call the counter
  // until the workers below have joined.
  std::mutex fMutex;
  std::condition_variable fRequested;
  int fRequests = 0;
  std::shared_ptr<TDrawWorkers> fWorkers = std::make_shared<TDrawWorkers>(2);
  TScene fScene;
  TRetainedCanvas fRetained;
  QImage fSurface;
  int fWidth = 0;
  int fHeight = 0;
  double fDpr = 1;
};

// A new size: the old picture scaled stands in until the bands are done, then the exact one.
TEST_F(ThreadedDrawTest, ANewSizeShowsTheOldPictureScaledThenTheExactOne) {
  const struct {
    int Width, Height;
    double Dpr;
    QImage::Format Format;
  } Cases[] = {{333, 250, 1, QImage::Format_ARGB32_Premultiplied},
               {300, 640, 1, QImage::Format_RGB32},
               {200, 150, 2, QImage::Format_ARGB32_Premultiplied},
               {210, 170, 1.5, QImage::Format_ARGB32_Premultiplied},
               {97, 20, 1, QImage::Format_ARGB32_Premultiplied}}; // fewer rows than two bands
  AddDrawing(3, 60, 50);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << "x" << Case.Height << " at " << Case.Dpr);
    Resize(160, 120, Case.Dpr, Case.Format);
    int Seen = Requests();
    Paint();
    ASSERT_TRUE(PaintWhenReady(Seen));
    ExpectExact();
    const QImage Before = fRetained.Picture();

    fWorkers->Hold();
    Resize(Case.Width, Case.Height, Case.Dpr, Case.Format);
    Seen = Requests();
    EXPECT_EQ(Paint(), rpPending);
    EXPECT_FALSE(fRetained.Crisp());
    QImage Scaled = Before.scaled(fSurface.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    Scaled.setDevicePixelRatio(Case.Dpr);
    EXPECT_EQ(ImageDifference(fSurface, Scaled), "") << "the stand-in is the old picture scaled";
    fWorkers->Release();
    ASSERT_TRUE(PaintWhenReady(Seen));
    ExpectExact();
  }
}

// The stand-in at a new size costs no new frame until something is drawn on it: the old
// picture is scaled onto the surface as it is shown. A paint that then draws on the
// window's thread, or new workers that drop the draw, never take the unscaled picture for
// the new one.
TEST_F(ThreadedDrawTest, TheStandInIsScaledOnlyWhenShownOrDrawnOn) {
  AddDrawing(7, 40, 50);
  const struct {
    const char *Name;
    std::function<void()> Then;
  } Cases[] = {
      {"a stroke arrives", [this] {
         Add(MakeAction(saFreehand, 0, {{0.1F, 0.3F}, {0.9F, 0.6F}}));
         EXPECT_EQ(Paint(), rpPending);
         EXPECT_EQ(fRetained.Picture().size(), fSurface.size()) << "drawn on, the stand-in is made";
       }},
      {"a new background drawn at once", [this] {
         fRetained.SetAsyncCost(std::numeric_limits<std::size_t>::max());
         Add(MakeAction(saBackColor, 0xFF203040U));
         EXPECT_EQ(Paint(), rpFull);
         ExpectExact();
       }},
      {"new workers", [this] {
         // The old ones go while held: the dropped draw never runs, so never calls back.
         fWorkers = std::make_shared<TDrawWorkers>(2);
         fRetained.SetWorkers(fWorkers);
         fWorkers->Hold();
         EXPECT_EQ(Paint(), rpPending) << "the dropped draw's stand-in is not shown as exact";
       }},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fRetained.SetAsyncCost(cAsync);
    Resize(160, 120);
    int Seen = Requests();
    if (Paint() == rpPending) {
      ASSERT_TRUE(PaintWhenReady(Seen));
    }
    const QSize Old = fRetained.Picture().size();

    fWorkers->Hold();
    Resize(230, 170);
    Seen = Requests();
    EXPECT_EQ(Paint(), rpPending);
    EXPECT_EQ(fRetained.Picture().size(), Old) << "no new frame for the stand-in alone";
    EXPECT_EQ(Paint(), rpPending);
    EXPECT_EQ(fRetained.Picture().size(), Old) << "nor for showing it again";
    Case.Then();
    fWorkers->Release();
    if (!fRetained.Crisp()) {
      ASSERT_TRUE(PaintWhenReady(Seen));
    }
    ExpectExact();
  }
}

// Strokes and undos that come while the bands draw are drawn on the stand-in at once and
// are in the exact picture that replaces it.
TEST_F(ThreadedDrawTest, WhatArrivesMeanwhileIsShownAtOnceAndKept) {
  AddDrawing(5, 40, 50);
  int Seen = Requests();
  Paint();
  ASSERT_TRUE(PaintWhenReady(Seen));

  fWorkers->Hold();
  Resize(240, 180);
  Seen = Requests();
  EXPECT_EQ(Paint(), rpPending);
  // An opaque wide stroke across the middle, then another that is undone, then a third.
  Add(MakeAction(saStrokeColor, 0xFF10E020U));
  Add(MakeAction(saPenWidth, 11));
  Add(MakeAction(saFreehand, 0, {{0.1F, 0.5F}, {0.9F, 0.5F}}));
  EXPECT_EQ(Paint(), rpPending);
  EXPECT_EQ(fSurface.pixel(120, 90), 0xFF10E020U) << "the new stroke shows on the stand-in";
  Add(MakeAction(saFreehand, 0, {{0.5F, 0.1F}, {0.5F, 0.9F}}));
  EXPECT_EQ(Paint(), rpPending);
  Add(MakeAction(saUndo));
  Add(MakeAction(saStrokeColor, 0xFF2030F0U));
  Add(MakeAction(saFreehand, 0, {{0.2F, 0.2F}, {0.8F, 0.8F}}));
  EXPECT_EQ(Paint(), rpPending);
  EXPECT_EQ(fSurface.pixel(60, 45), 0xFF2030F0U);
  EXPECT_FALSE(fRetained.Crisp());
  fWorkers->Release();
  ASSERT_TRUE(PaintWhenReady(Seen));
  ExpectExact();

  // The checkpoints came with the exact picture: an undo now is cheap again.
  Add(MakeAction(saUndo));
  Paint();
  EXPECT_EQ(fRetained.LastPath(), rpRestore);
  ExpectExact();
}

// A stroke of a few hundred segments is drawn at once at an ordinary width, but one as wide as
// the surface costs what thousands of thin ones do: it goes to the workers, the picture as it
// was standing in, and comes back exact.
TEST_F(ThreadedDrawTest, AFewLinesOfAVeryWidePenAreDrawnOffTheThreadLikeManyThinOnes) {
  const struct {
    const char *What;
    std::uint64_t Width;
    TRetainedPath Path;
  } Cases[] = {
      {"an ordinary pen", 23, rpSuffix},
      {"a pen as wide as the surface", 150, rpPending},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Add(MakeAction(saClear));
    AddDrawing(3, 2, 20);
    int Seen = Requests();
    if (Paint() == rpPending) {
      ASSERT_TRUE(PaintWhenReady(Seen));
    }
    const QImage Before = fSurface.copy();
    fWorkers->Hold();
    Add(MakeAction(saStrokeColor, 0xFF2080E0U));
    Add(MakeAction(saPenWidth, Case.Width));
    TSceneAction Stroke = MakeAction(saFreehand);
    for (int Index = 0; Index < 200; ++Index)
      Stroke.Points.push_back({0.1F + 0.004F * static_cast<float>(Index), Index % 2 == 0 ? 0.3F : 0.7F});
    Stroke.PointCount = static_cast<std::uint32_t>(Stroke.Points.size());
    Add(Stroke);
    Seen = Requests();
    EXPECT_EQ(Paint(), Case.Path);
    if (Case.Path == rpPending) {
      EXPECT_EQ(ImageDifference(fSurface, Before), "") << "the picture as it was stands in";
    }
    fWorkers->Release();
    if (Case.Path == rpPending) {
      ASSERT_TRUE(PaintWhenReady(Seen));
    }
    ExpectExact();
  }
}

// An undo past the oldest checkpoint replays everything: off the thread as well.
TEST_F(ThreadedDrawTest, AnUndoPastTheCheckpointsIsDrawnOffTheThread) {
  const TSceneAction Zigzag = CanvasWideZigzag();
  for (int idx = 0; idx < 3 * static_cast<int>(TRetainedCanvas::cCheckpointFrames); ++idx) {
    Add(MakeAction(saStrokeColor, 0xFF000000U | (0x1F3A5BU * static_cast<unsigned>(idx + 1))));
    Add(MakeAction(saPenWidth, 1 + idx % 4));
    Add(Zigzag);
  }
  int Seen = Requests();
  Paint();
  ASSERT_TRUE(PaintWhenReady(Seen));
  ExpectExact();

  fWorkers->Hold();
  const QImage Before = fSurface.copy();
  // Three actions a stroke: colour, width, points.
  for (int idx = 0; idx < 3 * 2 * static_cast<int>(TRetainedCanvas::cCheckpointFrames); ++idx)
    Add(MakeAction(saUndo));
  Seen = Requests();
  EXPECT_EQ(Paint(), rpPending);
  EXPECT_NE(ImageDifference(fSurface, Reference()), "") << "the old picture stands in meanwhile";
  fWorkers->Release();
  ASSERT_TRUE(PaintWhenReady(Seen));
  ExpectExact();
}

// An undo past the oldest checkpoint draws anew, on the workers, only the pixels the strokes
// it dropped could have coloured, from every stroke before them; the rest of the picture is
// kept. What arrives meanwhile is in the exact picture.
TEST_F(ThreadedDrawTest, AnUndoPastTheOldestCheckpointRedrawsWhatItTouchedExactly) {
  // Strokes over the left half, each a checkpoint of half a frame, so that the budget keeps
  // the newest few only.
  const auto LeftZigzag = [](int Shift) {
    TSceneAction Action = MakeAction(saFreehand);
    for (int idx = 0; idx < 256; ++idx)
      Action.Points.push_back({0.02F + 0.4F * static_cast<float>((idx + Shift) % 2),
                               static_cast<float>(idx) / static_cast<float>(std::size_t{256})});
    Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
    return Action;
  };
  constexpr int cHalves = 4 * static_cast<int>(TRetainedCanvas::cCheckpointFrames);
  const struct {
    const char *Name;
    int Undos; // actions: colour, width and points a stroke
    bool StrokeMeanwhile;
  } Cases[] = {
      {"past the checkpoints of the half strokes", 3 * (cHalves - 2), false},
      {"the same with a stroke arriving during the redraw", 3 * (cHalves - 2), true},
      {"into the drawing beneath", 3 * cHalves + 9, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fScene.Clear();
    AddDrawing(23, 40, 30);
    int Seen = Requests();
    if (Paint() == rpPending) {
      ASSERT_TRUE(PaintUntilCrisp(Seen));
    }
    for (int idx = 0; idx < cHalves; ++idx) {
      Add(MakeAction(saStrokeColor, 0xFF000000U | (0x2F1A4BU * static_cast<unsigned>(idx + 1))));
      Add(MakeAction(saPenWidth, 1 + idx % 5));
      Add(LeftZigzag(idx));
      Seen = Requests();
      if (Paint() == rpPending) {
        ASSERT_TRUE(PaintUntilCrisp(Seen));
      }
    }
    ExpectExact();

    fWorkers->Hold();
    for (int idx = 0; idx < Case.Undos; ++idx)
      Add(MakeAction(saUndo));
    Seen = Requests();
    EXPECT_EQ(Paint(), rpPending);
    if (Case.StrokeMeanwhile) {
      Add(MakeAction(saStrokeColor, 0xFFE0D010U));
      Add(MakeAction(saPenWidth, 9));
      Add(MakeAction(saFreehand, 0, {{0.1F, 0.5F}, {0.9F, 0.5F}}));
      EXPECT_EQ(Paint(), rpPending);
    }
    fWorkers->Release();
    ASSERT_TRUE(PaintUntilCrisp(Seen));
    ExpectExact();
  }
}

// One device's undo of a stroke drawn long ago, among strokes drawn after it: the stroke's
// actions go from the middle of the list. The picture is drawn anew only where the removed
// items, and the strokes whose pen they set, could have drawn; the result is exact.
TEST_F(ThreadedDrawTest, AStrokeTakenFromTheMiddleIsRedrawnWhereItWasExactly) {
  // Three actions a stroke (colour, width, points); strokes 0-19 random, then the ones below.
  const auto Line = [](float X1, float Y1, float X2, float Y2) {
    TSceneAction Action = MakeAction(saFreehand);
    for (int idx = 0; idx <= 20; ++idx) {
      const float T = static_cast<float>(idx) / 20.0F;
      Action.Points.push_back({X1 + T * (X2 - X1), Y1 + T * (Y2 - Y1)});
    }
    Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
    return Action;
  };
  constexpr std::uint32_t cRandom = 3 * 20;
  constexpr std::uint32_t cColourOnly = cRandom + 7 + 3 * 6;
  constexpr std::uint32_t cCorner = cColourOnly + 4;
  // Then, before the paint: a stroke added on top, or the last one undone.
  enum class TThen { Nothing, Stroke, Undo };
  using enum TThen;
  const struct {
    const char *Name;
    std::uint32_t First; // the actions removed
    std::uint32_t Count;
    TThen Then;
  } Cases[] = {
      {"a stroke from the middle", 3 * 7, 3, Nothing},
      {"the first stroke", 0, 3, Nothing},
      {"the first action only: every stroke after keeps its own pen", 0, 1, Nothing},
      {"a wide stroke, crossed by the strokes after it", cRandom, 3, Nothing},
      {"a stroke whose pen the next stroke took: it now takes the pen before", cRandom + 3, 3, Nothing},
      {"a width only: the lines after it take the width before", cRandom + 4, 1, Nothing},
      {"the points only: the next stroke's lines follow in the same pen", cRandom + 5, 1, Nothing},
      {"the stroke under the last one, in the corner", cCorner, 2, Nothing},
      {"the last stroke", cCorner + 2, 2, Nothing},
      {"a colour only: a long line and the one after a new width take the colour before", cColourOnly, 1, Nothing},
      {"a stroke from the middle, then one on top", 3 * 7, 3, Stroke},
      {"a stroke from the middle, then the last one undone", 3 * 7, 3, Undo},
      {"the first stroke, then the last two undone", 0, 3, Undo},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fScene.Clear();
    AddDrawing(29, 20, 30);
    Add(MakeAction(saStrokeColor, 0xFF2060E0U));
    Add(MakeAction(saPenWidth, 40));
    Add(Line(0.2F, 0.5F, 0.8F, 0.5F));
    Add(MakeAction(saStrokeColor, 0x9FE02060U));
    Add(MakeAction(saPenWidth, 7));
    Add(Line(0.3F, 0.2F, 0.6F, 0.4F));
    Add(Line(0.5F, 0.1F, 0.5F, 0.9F)); // without a pen of its own
    for (int idx = 0; idx < 6; ++idx) {
      Add(MakeAction(saStrokeColor, 0xFF10A040U + static_cast<unsigned>(idx) * 0x1234U));
      Add(MakeAction(saPenWidth, 3));
      Add(Line(0.1F * static_cast<float>(idx + 2), 0.05F, 0.1F * static_cast<float>(idx + 1), 0.95F));
    }
    // A long line in a colour of its own, then a width and a line without a colour.
    Add(MakeAction(saStrokeColor, 0xFF804020U));
    TSceneAction Long = MakeAction(saFreehand);
    for (std::size_t idx = 0; idx <= 128; ++idx)
      Long.Points.push_back({0.15F + 0.5F * static_cast<float>(idx % 2), 0.7F + 0.001F * static_cast<float>(idx)});
    Long.PointCount = static_cast<std::uint32_t>(Long.Points.size());
    Add(Long);
    Add(MakeAction(saPenWidth, 11));
    Add(Line(0.2F, 0.85F, 0.7F, 0.8F));
    int Seen = Requests();
    Paint();
    ASSERT_TRUE(PaintUntilCrisp(Seen));
    // Then two strokes in a corner, each in a checkpoint of its own.
    Add(MakeAction(saStrokeColor, 0xFFF0F0F0U));
    TSceneAction Corner = MakeAction(saFreehand);
    for (std::size_t idx = 0; idx < std::size_t{256}; ++idx)
      Corner.Points.push_back({0.02F + 0.06F * static_cast<float>(idx % 2), 0.02F});
    Corner.PointCount = static_cast<std::uint32_t>(Corner.Points.size());
    Add(Corner);
    EXPECT_EQ(Paint(), rpSuffix);
    Add(MakeAction(saStrokeColor, 0xFF0F0F0FU));
    Add(Line(0.02F, 0.05F, 0.08F, 0.05F));
    EXPECT_EQ(Paint(), rpSuffix);
    ExpectExact();

    ASSERT_EQ(fScene.ActionCount(), cCorner + 4);
    fScene.RemoveKept(Case.First, Case.Count);
    if (Case.Then == Stroke) {
      Add(MakeAction(saStrokeColor, 0xFF30C0C0U));
      Add(Line(0.7F, 0.1F, 0.75F, 0.3F));
    } else if (Case.Then == Undo) {
      Add(MakeAction(saUndo));
      Add(MakeAction(saUndo));
      if (Case.First == 0) {
        Add(MakeAction(saUndo));
        Add(MakeAction(saUndo));
      }
    }
    Seen = Requests();
    Paint();
    ASSERT_TRUE(PaintUntilCrisp(Seen));
    ExpectExact();

    // The cheap paths hold as before: a stroke on top and its undo; and the undo of a stroke
    // from before the removal, drawn anew where it was.
    Add(MakeAction(saStrokeColor, 0xFFE0D010U));
    Add(Line(0.9F, 0.9F, 0.95F, 0.8F));
    EXPECT_EQ(Paint(), rpSuffix);
    ExpectExact();
    Add(MakeAction(saUndo));
    Add(MakeAction(saUndo));
    EXPECT_EQ(Paint(), rpRestore);
    ExpectExact();
    Add(MakeAction(saUndo));
    Add(MakeAction(saUndo));
    Seen = Requests();
    Paint();
    ASSERT_TRUE(PaintUntilCrisp(Seen));
    ExpectExact();
  }
}

// A stroke from the middle and the last one go before one paint, under translucent strokes
// over the whole canvas that leave no checkpoint reaching back to it: neither a removal from
// the middle nor an undo alone, so everything from the first on is drawn anew, none of the
// translucent strokes twice.
TEST_F(ThreadedDrawTest, ARemovedStrokeAndTheLastOneRedrawWhatCameBetweenThemToo) {
  AddDrawing(31, 20, 30);
  Add(MakeAction(saPenWidth, 5));
  const std::uint32_t Removed = fScene.ActionCount();
  Add(MakeAction(saStrokeColor, 0xFF2060E0U));
  Add(MakeAction(saFreehand, 0, {{0.4F, 0.4F}, {0.5F, 0.45F}}));
  for (int idx = 0; idx < 2 * static_cast<int>(TRetainedCanvas::cCheckpointFrames); ++idx) {
    Add(MakeAction(saStrokeColor, 0x60000000U | (0x1F3A5BU * static_cast<unsigned>(idx + 1))));
    Add(CanvasWideZigzag());
  }
  Add(MakeAction(saStrokeColor, 0xFFF0F0F0U));
  Add(MakeAction(saFreehand, 0, {{0.02F, 0.02F}, {0.08F, 0.02F}}));
  int Seen = Requests();
  Paint();
  ASSERT_TRUE(PaintUntilCrisp(Seen));
  ExpectExact();

  fScene.RemoveKept(Removed, 2);
  fScene.RemoveKept(fScene.ActionCount() - 2, 2);
  Seen = Requests();
  Paint();
  ASSERT_TRUE(PaintUntilCrisp(Seen));
  ExpectExact();
}

// Many strokes at once onto a picture at the same size: the draw starts from the picture
// shown, which the window's thread keeps showing while the draw has its own; what comes
// meanwhile follows once it is done.
TEST_F(ThreadedDrawTest, ManyStrokesAtOnceAreDrawnOffTheThreadOntoThePictureShown) {
  AddDrawing(17, 10, 40);
  int Seen = Requests();
  if (Paint() == rpPending) {
    ASSERT_TRUE(PaintWhenReady(Seen));
  }
  const QImage Before = fSurface.copy();

  fWorkers->Hold();
  AddDrawing(19, 20, 40);
  Seen = Requests();
  EXPECT_EQ(Paint(), rpPending);
  EXPECT_EQ(ImageDifference(fSurface, Before), "") << "the picture as it was stands in";
  Add(MakeAction(saStrokeColor, 0xFFE0D010U));
  Add(MakeAction(saPenWidth, 13));
  Add(MakeAction(saFreehand, 0, {{0.1F, 0.5F}, {0.9F, 0.5F}}));
  EXPECT_EQ(Paint(), rpPending);
  fWorkers->Release();
  ASSERT_TRUE(PaintWhenReady(Seen));
  ExpectExact();
}

// A band passes over items that cannot reach its rows, but keeps the pen they leave: here
// the pen turns green by a stroke drawn only near the top, and the green strokes near the
// bottom come later without a pen of their own.
TEST_F(ThreadedDrawTest, ABandKeepsThePenOfRunsItPassesOver) {
  const auto Zigzag = [](int Points, float Low, float High) {
    TSceneAction Action = MakeAction(saFreehand);
    for (int idx = 0; idx < Points; ++idx)
      Action.Points.push_back({0.05F + 0.9F * static_cast<float>(idx % 17) / 16.0F, idx % 2 == 0 ? Low : High});
    Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
    return Action;
  };
  const struct {
    const char *Name;
    TAlphaColor Red; // a colour of its own, so that the whole list is drawn anew
    int GreenPoints; // of the green zigzag near the top
  } Cases[] = {
      {"a short green stroke", 0xFFE02020U, 250},
      {"a long one", 0xFFE02030U, 8 * 256},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fScene.Clear();
    Add(MakeAction(saStrokeColor, Case.Red));
    Add(MakeAction(saPenWidth, 3));
    Add(Zigzag(300, 0.04F, 0.1F));
    Add(MakeAction(saStrokeColor, 0xFF20E020U));
    Add(Zigzag(Case.GreenPoints, 0.04F, 0.1F));
    Add(Zigzag(100, 0.85F, 0.95F));
    const int Seen = Requests();
    ASSERT_EQ(Paint(), rpPending);
    ASSERT_TRUE(PaintWhenReady(Seen));
    ExpectExact();
  }
}

// A size that changes again while the bands draw: the draw for the old size is dropped
// unseen, the new one replaces the stand-in.
TEST_F(ThreadedDrawTest, ASecondNewSizeWhileDrawingDropsTheFirstDraw) {
  AddDrawing(9, 30, 60);
  int Seen = Requests();
  Paint();
  ASSERT_TRUE(PaintWhenReady(Seen));

  fWorkers->Hold();
  Resize(300, 200);
  EXPECT_EQ(Paint(), rpPending);
  Resize(180, 260);
  Seen = Requests();
  EXPECT_EQ(Paint(), rpPending);
  fWorkers->Release();
  ASSERT_TRUE(PaintWhenReady(Seen));
  ExpectExact();
  EXPECT_EQ(fRetained.Picture().size(), fSurface.size());
}

// A repaint request set while a draw runs is the one it calls when done.
TEST_F(ThreadedDrawTest, TheRepaintRequestSetLastIsTheOneCalled) {
  AddDrawing(13, 20, 50);
  fWorkers->Hold();
  fRetained.SetRepaintRequest({});
  EXPECT_EQ(Paint(), rpPending);
  fRetained.SetRepaintRequest(Counter());
  const int Seen = Requests();
  fWorkers->Release();
  ASSERT_TRUE(PaintWhenReady(Seen));
  ExpectExact();
}

// The threads run free while the session goes on, strokes taken from the middle among the
// steps: whenever the canvas says its picture is exact it is, and at the end it becomes exact.
TEST_F(ThreadedDrawTest, AFreeRunningSessionIsExactWheneverItSaysSo) {
  std::mt19937 Random(21);
  fRetained.SetAsyncCost(64);
  int Exact = 0;
  int Pending = 0;
  int Seen = 0;
  for (int Step = 0; Step < 80; ++Step) {
    SCOPED_TRACE(Step);
    const unsigned Kind = Random() % 12;
    if (Kind < 5)
      AddStroke(Random, 2 + static_cast<int>(Random() % 60));
    else if (Kind < 7)
      for (unsigned Count = 1 + Random() % 8; Count > 0; --Count)
        Add(MakeAction(saUndo));
    else if (Kind < 9)
      Resize(100 + static_cast<int>(Random() % 200), 80 + static_cast<int>(Random() % 200));
    else if (Kind < 10)
      Add(MakeAction(saBackColor, Random() | 0xFF000000U));
    else if (fScene.ActionCount() >= 3) // one device's undo of a stroke drawn long ago
      fScene.RemoveKept(3 * (static_cast<std::uint32_t>(Random()) % (fScene.ActionCount() / 3)), 3);
    Seen = Requests();
    Paint();
    Pending += fRetained.LastPath() == rpPending ? 1 : 0;
    if (fRetained.Crisp()) {
      ++Exact;
      ASSERT_EQ(ImageDifference(fSurface, Reference()), "");
    }
  }
  ASSERT_TRUE(PaintUntilCrisp(Seen));
  ExpectExact();
  EXPECT_GT(Exact, 0);
  EXPECT_GT(Pending, 0) << "nothing was drawn on the workers";
}

} // namespace
