// SPDX-License-Identifier: GPL-3.0-or-later
// TViewport3D: what each paint hands over, the canvas binding, merged repaints, errors in a
// paint or at its end reported without ending the program, and the repaint a canvas asks for
// when its worker threads are done.
#include "SceneTestSupport.h"
#include "UiTestSupport.h"

#include "ui/Viewport3D.h"
#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

/// Paints through a TPainterCanvas, counts the bindings around each paint, and may throw
/// at the end of a paint as a canvas drawing its cache would when memory runs out.
class TCountingCanvas final : public TSurfaceCanvas {
public:
  void BeginPaint(QPainter &Painter, int AWidth, int AHeight) override {
    ++Begun;
    Bound = true;
    ResetBrushes();
    fInner.BeginPaint(Painter, AWidth, AHeight);
  }
  void EndPaint() override {
    ++Ended;
    Bound = false;
    fInner.EndPaint();
    if (ThrowAtEnd)
      throw std::bad_alloc();
  }
  [[nodiscard]] int Width() const override { return fInner.Width(); }
  [[nodiscard]] int Height() const override { return fInner.Height(); }
  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override { fInner.ClearRect(ARect, AColor); }
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override {
    fInner.DrawLine(APt1, APt2, AOpacity);
  }
  int Begun = 0;
  int Ended = 0;
  bool Bound = false;
  bool ThrowAtEnd = false;

private:
  TPainterCanvas fInner;
};

struct TPaintSeen {
  int Width;
  int Height;
  float Thickness;
  TRectF ARect;
};

class Viewport3DTest : public testing::Test {
protected:
  void SetUp() override {
    fViewport.setObjectName("viewport");
    fViewport.resize(200, 100);
    QObject::connect(&fViewport, &TViewport3D::Paint, &fViewport, [this](TCanvas &Canvas, const TRectF &ARect) {
      Paints.push_back({Canvas.Width(), Canvas.Height(), Canvas.Stroke().Thickness, ARect});
      Canvas.ClearRect(ARect, TAlphaColors::Blue);
      Canvas.Stroke().Thickness = 7; // must not carry over to the next paint
    });
    ShowAndWait(fViewport);
    Paints.clear();
  }

  TViewport3D fViewport;
  std::vector<TPaintSeen> Paints;
};

} // namespace

TEST_F(Viewport3DTest, EachPaintHandsOverTheSurfaceCanvasInLogicalPixelsWithFreshPen) {
  for (int Round = 0; Round < 2; ++Round) {
    fViewport.repaint();
    ASSERT_EQ(Paints.size(), 1U);
    EXPECT_EQ(Paints[0].Width, 200);
    EXPECT_EQ(Paints[0].Height, 100);
    EXPECT_EQ(Paints[0].Thickness, 1.0F);
    EXPECT_EQ(Paints[0].ARect, fViewport.ClipRect());
    Paints.clear();
  }
  EXPECT_EQ(fViewport.ClipRect(), (TRectF{0, 0, 200, 100}));
  EXPECT_EQ(PixelsOtherThan(GrabImage(fViewport), QRect(0, 0, 200, 100), TAlphaColors::Blue), 0);
}

TEST_F(Viewport3DTest, RepaintsAskedForWhileOneIsPendingMergeIntoOne) {
  fViewport.InvalidateRect(fViewport.ClipRect());
  fViewport.InvalidateRect({10, 10, 20, 20});
  fViewport.InvalidateRect(fViewport.ClipRect());
  Settle();
  ASSERT_EQ(Paints.size(), 1U);
  EXPECT_EQ(Paints[0].ARect, fViewport.ClipRect());

  Paints.clear();
  fViewport.InvalidateRect({10.5F, 20, 30, 40.25F});
  Settle();
  ASSERT_EQ(Paints.size(), 1U);
  EXPECT_EQ(Paints[0].ARect, (TRectF{10, 20, 30, 41})) << "the part to repaint covers the asked rectangle";
}

TEST_F(Viewport3DTest, AnErrorInAPaintOrAtItsEndIsReportedOnOneLineAndTheNextPaintWorks) {
  const struct {
    const char *What;
    bool ThrowInPaint;
    bool ThrowAtEnd;
    const char *Message;
  } cCases[] = {
      {"a slot of the paint throws", true, false, "paint failed"},
      {"the canvas throws at the end of the paint", false, true, "bad_alloc"},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    auto Owned = std::make_unique<TCountingCanvas>();
    TCountingCanvas &Canvas = *Owned;
    Canvas.ThrowAtEnd = Case.ThrowAtEnd;
    fViewport.SetCanvas(std::move(Owned));
    EXPECT_EQ(&fViewport.Canvas(), &Canvas);
    bool BoundDuringPaint = false;
    const auto Extra = QObject::connect(&fViewport, &TViewport3D::Paint, &fViewport,
                                        [&, Case](TCanvas &Given, const TRectF &) {
                                          BoundDuringPaint = Canvas.Bound && &Given == &Canvas;
                                          if (Case.ThrowInPaint)
                                            throw std::runtime_error("paint failed");
                                        });
    testing::internal::CaptureStderr();
    fViewport.repaint();
    const std::string Errors = testing::internal::GetCapturedStderr();
    QObject::disconnect(Extra);
    EXPECT_TRUE(BoundDuringPaint);
    EXPECT_EQ(Canvas.Begun, 1);
    EXPECT_EQ(Canvas.Ended, 1) << "the canvas lets go of the painter whatever happened";
    EXPECT_EQ(LineCount(Errors), 1) << Errors;
    EXPECT_NE(Errors.find("viewport.Paint"), std::string::npos) << Errors;
    EXPECT_NE(Errors.find(Case.Message), std::string::npos) << Errors;

    Canvas.ThrowAtEnd = false;
    Paints.clear();
    fViewport.repaint();
    EXPECT_EQ(Paints.size(), 1U);
    EXPECT_EQ(Canvas.Ended, 2);
  }
  EXPECT_THROW(fViewport.SetCanvas(nullptr), std::invalid_argument);
}

// A paint too long for the window's thread leaves a stand-in; the surface paints again by
// itself once the worker threads are done, and then shows the exact picture.
TEST_F(Viewport3DTest, AfterALongDrawOnWorkerThreadsTheSurfacePaintsTheExactPicture) {
  TScene Scene;
  Scene.AddAction(MakeAction(TSceneActionType::saPenWidth, 3));
  for (std::uint32_t Line = 0; Line < 2000; ++Line) {
    Scene.AddAction(MakeAction(TSceneActionType::saStrokeColor, 0xFF000000U | (0x10305U * Line)));
    const float X = static_cast<float>(Line % 97) / 97.0F;
    Scene.AddAction(MakeAction(TSceneActionType::saFreehand, 0, {{X, 0}, {1 - X, 1}}));
  }
  auto Owned = std::make_unique<TRetainedCanvas>();
  TRetainedCanvas &Canvas = *Owned;
  Canvas.SetAsyncCost(100);
  fViewport.SetCanvas(std::move(Owned));
  const auto Extra = QObject::connect(&fViewport, &TViewport3D::Paint, &fViewport,
                                      [&](TCanvas &Given, const TRectF &Rect) { Scene.Render(Given, Rect); });
  fViewport.resize(240, 160);
  Paints.clear();
  fViewport.repaint();
  EXPECT_FALSE(Canvas.Crisp()) << "the first paint leaves the drawing to the workers";
  for (int Round = 0; Round < 600 && !Canvas.Crisp(); ++Round) // at most a minute
    QTest::qWait(100);
  QObject::disconnect(Extra);
  ASSERT_TRUE(Canvas.Crisp());
  EXPECT_GE(Paints.size(), 2U) << "nobody but the canvas asked for the second paint";

  QImage Reference(Canvas.Picture().size(), Canvas.Picture().format());
  Reference.setDevicePixelRatio(Canvas.Picture().devicePixelRatio());
  QPainter Painter(&Reference);
  TPainterCanvas Direct(Painter, 240, 160);
  Scene.Render(Direct, {0, 0, 240, 160});
  Direct.EndPaint();
  Painter.end();
  EXPECT_EQ(Canvas.Picture(), Reference);
}

namespace {

// A stroke of Points points zigzagging from (X, 0) down the surface, in fractions of it.
TSceneAction Zigzag(float X, int Points) {
  TSceneAction Action = MakeAction(TSceneActionType::saFreehand);
  for (int Point = 0; Point < Points; ++Point)
    Action.Points.push_back({X + static_cast<float>(Point % 2) * 0.05F, static_cast<float>(Point) / static_cast<float>(Points)});
  Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
  return Action;
}

// The scene's own replay through TPainterCanvas onto an image like Picture.
QImage Replayed(TScene &Scene, const QImage &Picture, int Width, int Height) {
  QImage Reference(Picture.size(), Picture.format());
  Reference.setDevicePixelRatio(Picture.devicePixelRatio());
  QPainter Painter(&Reference);
  TPainterCanvas Direct(Painter, Width, Height);
  Scene.Render(Direct, {0, 0, static_cast<float>(Width), static_cast<float>(Height)});
  Direct.EndPaint();
  return Reference;
}

} // namespace

// The picture at the size full screen goes to is drawn beside the window's own as the scene
// changes, so a paint at either size shows the exact picture without drawing anything; any
// other size draws as before.
TEST(Viewport3DSpare, APaintAtTheSpareSizeShowsTheExactPictureAtOnceAndTheSizeLeftIsKept) {
  TScene Scene;
  // Enough for the first picture at each size to be drawn on the workers.
  for (int Stroke = 0; Stroke < 60; ++Stroke) {
    Scene.AddAction(MakeAction(TSceneActionType::saStrokeColor, 0xFF000000U | (0x3A5F17U * static_cast<unsigned>(Stroke))));
    Scene.AddAction(MakeAction(TSceneActionType::saPenWidth, 1 + Stroke % 9));
    Scene.AddAction(Zigzag(static_cast<float>(Stroke) / 60.0F, 80));
  }
  TViewport3D View;
  View.setObjectName("viewport");
  for (const auto Signal : {&TViewport3D::Paint, &TViewport3D::PaintSpare})
    QObject::connect(&View, Signal, &View, [&](TCanvas &Canvas, const TRectF &ARect) { Scene.Render(Canvas, ARect); });
  const QSize Window(300, 200);
  const QSize Full(420, 260);
  View.resize(Window);
  View.KeepSpare(Full, 1.0);
  ShowAndWait(View);

  const auto &Canvas = [&]() -> const TRetainedCanvas & { return static_cast<const TRetainedCanvas &>(View.Canvas()); };
  // Both pictures exact and up to date: every paint asked for has happened.
  const auto Settled = [&] {
    for (int Round = 0; Round < 600; ++Round) { // at most a minute
      Settle();
      if (Canvas().Crisp() && View.Spare() != nullptr && View.Spare()->Crisp() &&
          View.Spare()->LastPath() == TRetainedPath::rpUnchanged && Canvas().LastPath() == TRetainedPath::rpUnchanged)
        return true;
      View.update(); // one more paint of each, which draws nothing once both are up to date
      QTest::qWait(20);
    }
    return false;
  };

  const struct {
    const char *What;
    TSceneAction Change;
  } cChanges[] = {
      {"the drawing as it is", MakeAction(TSceneActionType::saStrokeColor, 0xFF112233U)},
      {"a new stroke", Zigzag(0.3F, 40)},
      {"an undo", MakeAction(TSceneActionType::saUndo)},
      {"a new background", MakeAction(TSceneActionType::saBackColor, 0xFF806040U)},
      {"a clear", MakeAction(TSceneActionType::saClear)},
      {"a stroke on the cleared board", Zigzag(0.6F, 30)},
  };
  QSize Other = Full;
  for (const auto &Change : cChanges) {
    SCOPED_TRACE(Change.What);
    Scene.AddAction(Change.Change);
    View.update();
    ASSERT_TRUE(Settled());
    View.resize(Other);
    View.repaint();
    EXPECT_EQ(Canvas().LastPath(), TRetainedPath::rpUnchanged) << "drawn while the other size was shown";
    EXPECT_EQ(Canvas().LastDrawn(), 0U);
    EXPECT_TRUE(Canvas().Crisp());
    EXPECT_TRUE(Canvas().LastShowedCache());
    EXPECT_EQ(Canvas().Picture(), Replayed(Scene, Canvas().Picture(), Other.width(), Other.height()));
    const QImage Shown = GrabImage(View);
    EXPECT_EQ(Shown, Canvas().Picture().convertToFormat(Shown.format())) << "the surface shows that picture";
    Other = Other == Full ? Window : Full;
  }

  // Another size (a resize) draws anew and leaves the spare where it is; going to the spare
  // then shows it at once, and the size left, the other one, is kept in its place.
  ASSERT_TRUE(Settled());
  const QSize Kept = View.size() == Full ? Window : Full;
  const QSize Third(350, 230);
  View.resize(Third);
  View.repaint();
  EXPECT_NE(Canvas().LastPath(), TRetainedPath::rpUnchanged);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Canvas().Picture(), Replayed(Scene, Canvas().Picture(), Third.width(), Third.height()));
  for (const QSize Size : {Kept, Third}) {
    View.resize(Size);
    View.repaint();
    EXPECT_EQ(Canvas().LastPath(), TRetainedPath::rpUnchanged);
    EXPECT_EQ(Canvas().Picture(), Replayed(Scene, Canvas().Picture(), Size.width(), Size.height()));
    ASSERT_TRUE(Settled());
  }

  View.KeepSpare({}, 1.0);
  EXPECT_EQ(View.Spare(), nullptr);
}
