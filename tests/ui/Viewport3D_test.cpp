// TViewport3D: what each paint hands over, the canvas binding, and merged repaints.
#include "UiTestSupport.h"

#include "ui/Viewport3D.h"
#include "ui/canvas/PainterCanvas.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// Paints through a TPainterCanvas and counts the bindings around each paint.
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

private:
  TPainterCanvas fInner;
};

struct TPaintSeen {
  TObject *Sender;
  int Width;
  int Height;
  float Thickness;
  TRectF ARect;
};

class Viewport3DTest : public testing::Test {
protected:
  void SetUp() override {
    fViewport.resize(200, 100);
    fViewport.OnPaint = [this](TObject &Sender, TCanvas &Canvas, const TRectF &ARect) {
      Paints.push_back({&Sender, Canvas.Width(), Canvas.Height(), Canvas.Stroke().Thickness, ARect});
      Canvas.ClearRect(ARect, TAlphaColors::Blue);
      Canvas.Stroke().Thickness = 7; // must not carry over to the next paint
    };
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
    EXPECT_EQ(Paints[0].Sender, &fViewport);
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

TEST_F(Viewport3DTest, AReplacedCanvasIsBoundAroundEachPaintEvenWhenTheHandlerThrows) {
  auto Owned = std::make_unique<TCountingCanvas>();
  TCountingCanvas &Canvas = *Owned;
  fViewport.SetCanvas(std::move(Owned));
  EXPECT_EQ(&fViewport.Canvas(), &Canvas);
  bool BoundDuringPaint = false;
  fViewport.OnPaint = [&](TObject &, TCanvas &Given, const TRectF &) {
    BoundDuringPaint = Canvas.Bound && &Given == &Canvas;
    throw std::runtime_error("paint failed");
  };
  testing::internal::CaptureStderr();
  fViewport.repaint();
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(BoundDuringPaint);
  EXPECT_EQ(Canvas.Begun, 1);
  EXPECT_EQ(Canvas.Ended, 1);
  EXPECT_EQ(LineCount(Errors), 1) << Errors;
  EXPECT_NE(Errors.find("OnPaint: paint failed"), std::string::npos) << Errors;
  EXPECT_THROW(fViewport.SetCanvas(nullptr), std::invalid_argument);
}
