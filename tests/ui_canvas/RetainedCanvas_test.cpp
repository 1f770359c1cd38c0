// SPDX-License-Identifier: GPL-3.0-or-later
// TRetainedCanvas against a full replay through TPainterCanvas, frame by frame: the same
// pixels in a random session and in the cases that break caches, and the cheap path taken
// where one exists.
#include "CanvasTestSupport.h"

#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>

namespace {

using enum TSceneActionType;
using enum TRetainedPath;

/// Where and how a frame is painted: the area the scene clears, and whether the painter is
/// clipped to it as a widget's paint event clips it.
struct TArea {
  QRect Rect;
  bool ClipPainter = true;
};

class RetainedCanvasTest : public ::testing::Test {
protected:
  RetainedCanvasTest() { Resize(160, 120); }

  // Both surfaces start from the same colour the scene never uses, so partial paints
  // compare what they leave as well as what they draw.
  void Resize(int Width, int Height, double Dpr = 1,
              QImage::Format Format = QImage::Format_ARGB32_Premultiplied) {
    fWidth = Width;
    fHeight = Height;
    fSurface = QImage(static_cast<int>(Width * Dpr), static_cast<int>(Height * Dpr), Format);
    fSurface.setDevicePixelRatio(Dpr);
    fSurface.fill(0xFF5A1F3C);
    fReference = fSurface.copy();
  }

  // Paints one frame through the retained canvas and through a plain full replay.
  void Paint(const std::optional<TArea> &Area = std::nullopt) {
    const QRect Rect = Area ? Area->Rect : QRect(0, 0, fWidth, fHeight);
    const TRectF ClipRect{static_cast<float>(Rect.left()), static_cast<float>(Rect.top()),
                          static_cast<float>(Rect.right() + 1), static_cast<float>(Rect.bottom() + 1)};
    {
      QPainter Painter(&fSurface);
      if (Area && Area->ClipPainter)
        Painter.setClipRect(Rect);
      fRetained.BeginPaint(Painter, fWidth, fHeight);
      fScene.Render(fRetained, ClipRect);
      fRetained.EndPaint();
    }
    {
      QPainter Painter(&fReference);
      if (Area && Area->ClipPainter)
        Painter.setClipRect(Rect);
      TPainterCanvas Canvas(Painter, fWidth, fHeight);
      fScene.Render(Canvas, ClipRect);
      Canvas.EndPaint();
    }
  }

  void PaintAndCompare(const std::optional<TArea> &Area = std::nullopt) {
    Paint(Area);
    ASSERT_EQ(ImageDifference(fSurface, fReference), "")
        << "path " << static_cast<int>(fRetained.LastPath()) << ", drew " << fRetained.LastDrawn()
        << (fRetained.LastShowedCache() ? ", showed the cache" : ", drew directly");
    ++fPaths[fRetained.LastPath()];
    fDirect += fRetained.LastShowedCache() ? 0 : 1;
  }

  void Add(const TSceneAction &Action) { fScene.AddAction(Action); }
  void Undo(int Count) {
    for (int idx = 0; idx < Count; ++idx)
      Add(MakeAction(saUndo));
  }

  // A wandering stroke of Count points from a random start, as a hand would draw it.
  TSceneAction Wander(std::mt19937 &Random, int Count, float Step = 0.05F) {
    std::uniform_real_distribution<float> Start(0.0F, 1.0F);
    std::uniform_real_distribution<float> Move(-Step, Step);
    TSceneAction Action = MakeAction(saFreehand);
    TPointF Point{Start(Random), Start(Random)};
    for (int idx = 0; idx < Count; ++idx) {
      Action.Points.push_back(Point);
      Point = {Point.X + Move(Random), Point.Y + Move(Random)};
    }
    Action.PointCount = static_cast<std::uint32_t>(Count);
    return Action;
  }

  TScene fScene;
  TRetainedCanvas fRetained;
  QImage fSurface;
  QImage fReference;
  int fWidth = 0;
  int fHeight = 0;
  std::map<TRetainedPath, int> fPaths; // what the frames reached, so a test covers what it claims
  int fDirect = 0;
};

// Every step of a long session changes the scene the way a client or the pen does, then
// paints: strokes of every colour and width (some with bad points), strokes drawn point by
// point, undo runs, actions taken from the middle, background changes, clears, resizes and
// partial repaints.
TEST_F(RetainedCanvasTest, ARandomSessionPaintsLikeAFullReplayEveryFrame) {
  const struct {
    unsigned Seed;
    double Dpr;
    QImage::Format Format;
  } Sessions[] = {{1, 1, QImage::Format_ARGB32_Premultiplied},
                  {2, 1, QImage::Format_RGB32},
                  {3, 2, QImage::Format_ARGB32_Premultiplied}};
  const std::uint64_t Widths[] = {0, 1, 2, 3, 5, 8, 17, 40};
  const float Bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30F};
  for (const auto &Session : Sessions) {
    SCOPED_TRACE(Session.Seed);
    std::mt19937 Random(Session.Seed);
    const auto Chance = [&](int Percent) { return static_cast<int>(Random() % 100) < Percent; };
    const auto Pick = [&](int Count) { return static_cast<int>(Random() % static_cast<unsigned>(Count)); };
    fScene.Clear();
    Resize(160, 120, Session.Dpr, Session.Format);
    for (int Step = 0; Step < 200; ++Step) {
      const int Kind = Pick(100);
      SCOPED_TRACE(testing::Message() << "step " << Step << ", kind " << Kind);
      if (Kind < 35) { // a received stroke, maybe with a new colour or width
        if (Chance(40))
          Add(MakeAction(saStrokeColor, Chance(20) ? Random() : (Random() | 0xFF000000U)));
        if (Chance(40))
          Add(MakeAction(saPenWidth, Widths[Pick(8)]));
        TSceneAction Line = Wander(Random, 2 + Pick(40));
        if (Chance(5))
          Line.Points[static_cast<std::size_t>(Pick(static_cast<int>(Line.PointCount)))].X = Bad[Pick(3)];
        Add(Line);
      } else if (Kind < 50) { // the pen draws a stroke point by point, painting each time
        std::uniform_real_distribution<float> X(0.0F, static_cast<float>(fWidth));
        std::uniform_real_distribution<float> Y(0.0F, static_cast<float>(fHeight));
        fScene.BeginNewAction(saFreehand, X(Random), Y(Random));
        for (int Point = Pick(8); Point >= 0; --Point) {
          fScene.UpdateAction(X(Random), Y(Random));
          PaintAndCompare();
        }
        if (Chance(20))
          fScene.CancelAction();
        else
          fScene.EndAction();
      } else if (Kind < 65) { // an undo run, painted after each undo or once at its end
        const bool EachFrame = Chance(50);
        for (int Count = 1 + Pick(6); Count > 0; --Count) {
          Undo(1);
          if (EachFrame)
            PaintAndCompare();
        }
      } else if (Kind < 70) {
        Add(MakeAction(saBackColor, Random() | 0xFF000000U));
      } else if (Kind < 73) {
        Add(MakeAction(saClear));
      } else if (Kind < 77) {
        Resize(80 + Pick(120), 60 + Pick(90), Session.Dpr, Session.Format);
      } else if (Kind < 85) { // a partial repaint, as a widget gets when part of it shows again
        const int Left = Pick(fWidth - 10);
        const int Top = Pick(fHeight - 10);
        PaintAndCompare(TArea{QRect(Left, Top, 1 + Pick(fWidth - Left), 1 + Pick(fHeight - Top)), Chance(70)});
      } else if (Kind < 95) { // several actions arrive before the next paint
        for (int Count = 2 + Pick(4); Count > 0; --Count)
          Add(Chance(25) ? MakeAction(saUndo) : Wander(Random, 2 + Pick(20)));
      } else if (fScene.ActionCount() > 0) { // one device's undo: actions from anywhere in the list
        const auto First = static_cast<std::uint32_t>(Pick(static_cast<int>(fScene.ActionCount())));
        fScene.RemoveKept(First, 1 + static_cast<std::uint32_t>(Pick(static_cast<int>(std::min(3U, fScene.ActionCount() - First)))));
      }
      PaintAndCompare();
      if (HasFatalFailure())
        return;
    }
  }
  for (const TRetainedPath Path : {rpUnchanged, rpSuffix, rpRestore, rpFull})
    EXPECT_GT(fPaths[Path], 0) << "path " << static_cast<int>(Path);
  EXPECT_GT(fDirect, 0);
}

TEST_F(RetainedCanvasTest, NewItemsAreAllThatIsDrawn) {
  std::mt19937 Random(7);
  for (int idx = 0; idx < 20; ++idx)
    Add(Wander(Random, 30));
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpFull);

  Add(Wander(Random, 10));
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpSuffix);
  EXPECT_EQ(fRetained.LastDrawn(), 1U) << "the new stroke";

  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpUnchanged);
  EXPECT_EQ(fRetained.LastDrawn(), 0U);

  // The pen adds a point a frame to the stroke it is drawing: its checkpoint is put back
  // and the stroke drawn again, each frame.
  fScene.BeginNewAction(saFreehand, 10, 10);
  fScene.UpdateAction(20, 30);
  PaintAndCompare();
  fScene.UpdateAction(40, 30);
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpRestore);
  EXPECT_EQ(fRetained.LastDrawn(), 1U);
  fScene.EndAction(); // the kept stroke takes the place of the one in progress
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpRestore);
  EXPECT_EQ(fRetained.LastDrawn(), 1U);
}

TEST_F(RetainedCanvasTest, UndoPutsCheckpointsBackAndRedrawsNothing) {
  const struct {
    const char *Name;
    int Strokes;      // each painted in its own frame
    int Points;
    int Undos;        // in one frame
  } Cases[] = {
      {"undo of the last stroke", 10, 30, 1},
      {"undo back past several checkpoints", 40, 30, 25},
      {"undo to empty", 12, 20, 12},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::mt19937 Random(11);
    fScene.Clear();
    for (int idx = 0; idx < Case.Strokes; ++idx) {
      Add(Wander(Random, Case.Points));
      PaintAndCompare();
    }
    Undo(Case.Undos);
    PaintAndCompare();
    EXPECT_EQ(fRetained.LastPath(), rpRestore);
    EXPECT_EQ(fRetained.LastDrawn(), 0U);
  }
}

// A stroke whose pen holds the canvas is drawn as one fill: added onto the kept picture,
// undone from a checkpoint, and redrawn at a new size and pixel ratio, it paints what a full
// replay paints.
TEST_F(RetainedCanvasTest, AStrokeThatFillsTheCanvasIsAddedAndUndoneLikeAnyOther) {
  std::mt19937 Random(13);
  for (int idx = 0; idx < 10; ++idx)
    Add(Wander(Random, 20));
  PaintAndCompare();
  Add(MakeAction(saStrokeColor, 0xFF3366CCU));
  Add(MakeAction(saPenWidth, 20000));
  Add(Wander(Random, 20000, 0.001F));
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpSuffix) << "a fill is drawn at once, however many its points";
  EXPECT_EQ(fRetained.LastDrawn(), 3U);
  Add(MakeAction(saPenWidth, 3));
  Add(Wander(Random, 20));
  PaintAndCompare();
  Undo(3);
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpRestore);
  Add(MakeAction(saPenWidth, 20000));
  Add(Wander(Random, 50, 0.001F));
  Resize(100, 70, 1.5);
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpFull);
}

TEST_F(RetainedCanvasTest, UndoPastTheCheckpointBudgetDrawsInFull) {
  const TSceneAction Zigzag = CanvasWideZigzag();
  for (int idx = 0; idx < 3 * static_cast<int>(TRetainedCanvas::cCheckpointFrames); ++idx) {
    Add(MakeAction(saStrokeColor, 0xFF000000U | (0x1F3A5BU * static_cast<unsigned>(idx + 1))));
    Add(Zigzag);
    PaintAndCompare();
  }
  EXPECT_LE(fRetained.Memory().Checkpoints, TRetainedCanvas::cCheckpointFrames * fRetained.Memory().Image);
  // A colour and a stroke each: one stroke more than the checkpoints hold.
  Undo(static_cast<int>(2 * (TRetainedCanvas::cCheckpointFrames + 1)));
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpFull);
}

TEST_F(RetainedCanvasTest, TheSameDrawingAtANewSizeDrawsAnew) {
  std::mt19937 Random(5);
  for (int idx = 0; idx < 10; ++idx)
    Add(Wander(Random, 20));
  PaintAndCompare();
  const struct {
    int Width;
    int Height;
    double Dpr;
  } Sizes[] = {{200, 90, 1}, {200, 90, 2}, {160, 120, 1}};
  for (const auto &Size : Sizes) {
    SCOPED_TRACE(Size.Width * 1000 + Size.Dpr);
    Resize(Size.Width, Size.Height, Size.Dpr);
    PaintAndCompare();
    EXPECT_EQ(fRetained.LastPath(), rpFull);
    EXPECT_TRUE(fRetained.LastShowedCache());
    Add(Wander(Random, 5));
    PaintAndCompare();
    EXPECT_EQ(fRetained.LastPath(), rpSuffix);
  }
}

TEST_F(RetainedCanvasTest, APartialRepaintShowsTheCacheOnlyWhereThePainterIsClipped) {
  std::mt19937 Random(3);
  for (int idx = 0; idx < 10; ++idx)
    Add(Wander(Random, 20, 0.3F));
  PaintAndCompare();
  const struct {
    TArea Area;
    bool ShowsCache;
  } Cases[] = {
      {{QRect(30, 20, 50, 40), true}, true},
      {{QRect(0, 0, 160, 60), true}, true},
      // Unclipped, a direct paint draws strokes over the old pixels outside the cleared
      // area, which no cached picture holds.
      {{QRect(30, 20, 50, 40), false}, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Area.ClipPainter);
    Add(Wander(Random, 10, 0.3F));
    PaintAndCompare(Case.Area);
    EXPECT_EQ(fRetained.LastShowedCache(), Case.ShowsCache);
    PaintAndCompare();
    EXPECT_EQ(fRetained.LastPath(), rpUnchanged) << "the partial paint kept the cache whole";
  }
}

TEST_F(RetainedCanvasTest, APaintThatDoesNotStartWithAClearDrawsOverTheSurface) {
  Add(Stroke({{0.1F, 0.1F}, {0.9F, 0.9F}}));
  PaintAndCompare();
  const auto DrawCross = [&](TSurfaceCanvas &Canvas, QImage &Image) {
    QPainter Painter(&Image);
    Canvas.BeginPaint(Painter, fWidth, fHeight);
    Canvas.Stroke().Thickness = 4;
    Canvas.DrawLine({0, 120}, {160, 0}, 1.0F);
    Canvas.EndPaint();
  };
  TPainterCanvas Direct;
  DrawCross(fRetained, fSurface);
  DrawCross(Direct, fReference);
  ASSERT_EQ(ImageDifference(fSurface, fReference), "");
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpUnchanged) << "the picture kept is the drawing's still";
}

TEST_F(RetainedCanvasTest, ANewBackgroundDrawsAnew) {
  Add(Stroke({{0.1F, 0.1F}, {0.9F, 0.9F}}));
  PaintAndCompare();
  Add(MakeAction(saBackColor, 0xFF204060));
  PaintAndCompare();
  EXPECT_EQ(fRetained.LastPath(), rpFull);
}

} // namespace

// The canvas tells the items it shows from the scene's by identity and draws only those that
// changed. Strokes change colour and width every few, so what is drawn after a change must
// also take the pen in force there.
TEST_F(RetainedCanvasTest, APaintDrawsOnlyWhatChangedSinceTheLast) {
  const struct {
    const char *Name;
    std::function<void(std::mt19937 &)> Change;
    std::size_t MostDrawn; // items; all of them for a new size or background
    bool All;
  } Cases[] = {
      {"nothing", [](std::mt19937 &) {}, 0, false},
      {"a new stroke", [this](std::mt19937 &R) { Add(Wander(R, 10)); }, 1, false},
      {"a new colour, width and stroke",
       [this](std::mt19937 &R) {
         Add(MakeAction(saStrokeColor, 0x80FF8000));
         Add(MakeAction(saPenWidth, 9));
         Add(Wander(R, 10));
       },
       3, false},
      {"three undos", [this](std::mt19937 &) { Undo(3); }, 0, false},
      {"undo then a new stroke",
       [this](std::mt19937 &R) {
         Undo(2);
         Add(Wander(R, 10));
       },
       1, false},
      {"a stroke in progress",
       [this](std::mt19937 &) {
         fScene.BeginNewAction(saFreehand, 10, 10);
         fScene.UpdateAction(50, 70);
       },
       1, false},
      {"a clear and one stroke",
       [this](std::mt19937 &R) {
         Add(MakeAction(saClear));
         Add(Wander(R, 10));
       },
       1, false},
      // Drawn anew where it was: the strokes that cross it.
      {"a stroke taken from the middle", [this](std::mt19937 &) { fScene.RemoveKept(44, 1); }, 30, false},
      {"a new background", [this](std::mt19937 &) { Add(MakeAction(saBackColor, 0xFF102030)); }, 0, true},
      {"a new size", [this](std::mt19937 &) { Resize(150, 120); }, 0, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::mt19937 Random(21);
    fScene.Clear();
    fScene.CancelAction();
    Resize(160, 120);
    for (int idx = 0; idx < 100; ++idx) {
      if (idx % 10 == 0) {
        Add(MakeAction(saStrokeColor, 0xFF000000U | Random()));
        Add(MakeAction(saPenWidth, 1 + Random() % 6));
      }
      Add(Wander(Random, 30));
    }
    PaintAndCompare();
    ASSERT_EQ(fRetained.LastDrawn(), 120U);
    Case.Change(Random);
    PaintAndCompare();
    if (Case.All)
      EXPECT_EQ(fRetained.LastDrawn(), fScene.ActionCount());
    else
      EXPECT_LE(fRetained.LastDrawn(), Case.MostDrawn);
    // And from that paint on again.
    Add(Wander(Random, 10));
    PaintAndCompare();
    EXPECT_LE(fRetained.LastDrawn(), 2U);
  }
}

// Two scenes with the same history but different strokes paint on one canvas by turns:
// neither's items may be taken for the other's, even where a new scene's stand where the
// last one's stood.
TEST_F(RetainedCanvasTest, AnotherSceneOnTheSameCanvasDrawsInFull) {
  std::mt19937 Random(9);
  const auto Long = [&] { return Wander(Random, 128); };
  auto Other = std::make_unique<TScene>();
  Add(Long());
  Add(Long());
  Other->AddAction(Long());
  Other->AddAction(Long());
  for (int Turn = 0; Turn < 4; ++Turn) {
    SCOPED_TRACE(Turn);
    PaintAndCompare();
    // A scene made anew may reuse the storage of the one destroyed before it.
    QImage Expected = fSurface.copy();
    {
      QPainter Painter(&fSurface);
      fRetained.BeginPaint(Painter, fWidth, fHeight);
      Other->Render(fRetained, {0, 0, static_cast<float>(fWidth), static_cast<float>(fHeight)});
      fRetained.EndPaint();
    }
    {
      QPainter Painter(&Expected);
      TPainterCanvas Canvas(Painter, fWidth, fHeight);
      Other->Render(Canvas, {0, 0, static_cast<float>(fWidth), static_cast<float>(fHeight)});
      Canvas.EndPaint();
    }
    ASSERT_EQ(ImageDifference(fSurface, Expected), "");
    Other = std::make_unique<TScene>();
    Other->AddAction(Long());
    Other->AddAction(Long());
  }
}
