// SPDX-License-Identifier: GPL-3.0-or-later
// TViewport3D: what each paint hands over, the canvas binding, merged repaints, errors in a
// paint or at its end reported without ending the program, and the repaint a canvas asks for
// when its worker threads are done.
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
// itself once the worker threads are done, and then shows the exact picture. A recording
// too long for one paint goes on in paints of one pixel that the canvas asks for, each
// after the events waiting, then the same.
TEST_F(Viewport3DTest, AfterALongDrawOnWorkerThreadsTheSurfacePaintsTheExactPicture) {
  constexpr std::uint32_t cLines = 2000;
  // A source that replays its lines as the scene does, resuming where the canvas says. One
  // that draws before it asks where to resume is never told.
  const auto Identity = std::make_shared<const char>('\0');
  bool Resumes = true;
  const auto Draw = [&](TCanvas &Target, int Width, int Height) {
    auto *Resumable = dynamic_cast<TResumableCanvas *>(&Target);
    if (Resumable == nullptr || !Resumes)
      Target.ClearRect({0, 0, static_cast<float>(Width), static_cast<float>(Height)}, TAlphaColors::Blue);
    std::uint32_t First = 0;
    if (Resumable != nullptr && Resumable->RecordedRevision(Identity))
      First = Resumable->Resume(cLines); // nothing changes between the paints
    for (std::uint32_t Line = First; Line <= cLines; ++Line) {
      if (Resumable != nullptr && !Resumable->BeginItem(Line))
        break;
      if (Line == cLines)
        break;
      Target.Stroke().Thickness = 3;
      Target.Stroke().Color = 0xFF000000U | (0x10305U * Line);
      const float X = static_cast<float>(Line % 97) / 97.0F * static_cast<float>(Width);
      Target.DrawLine({X, 0}, {static_cast<float>(Width) - X, static_cast<float>(Height)}, 1);
    }
    if (Resumable != nullptr)
      Resumable->Recorded(Identity, 1);
  };
  const struct {
    const char *Name;
    std::size_t RecordCommands;
    bool Resumes;
    std::size_t OnePixelPaints;
  } Cases[] = {{"recorded at once", TRetainedCanvas::cDefaultRecordCommands, true, 0},
               {"recorded in parts", 300, true, 2 * cLines / 300},
               {"a source that cannot resume: the rest at once", 300, false, 1}};
  int Width = 240;
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Resumes = Case.Resumes;
    auto Owned = std::make_unique<TRetainedCanvas>();
    TRetainedCanvas &Canvas = *Owned;
    Canvas.SetAsyncCommands(100);
    Canvas.SetRecordCommands(Case.RecordCommands);
    fViewport.SetCanvas(std::move(Owned));
    const auto Extra = QObject::connect(&fViewport, &TViewport3D::Paint, &fViewport,
                                        [&](TCanvas &Given, const TRectF &) { Draw(Given, Given.Width(), Given.Height()); });
    fViewport.resize(Width, 160);
    Paints.clear();
    fViewport.repaint();
    EXPECT_FALSE(Canvas.Crisp()) << "the first paint leaves the drawing to the workers";
    for (int Round = 0; Round < 600 && !Canvas.Crisp(); ++Round) // at most a minute
      QTest::qWait(100);
    QObject::disconnect(Extra);
    ASSERT_TRUE(Canvas.Crisp());
    EXPECT_GE(Paints.size(), 2U) << "nobody but the canvas asked for the second paint";
    const auto OnePixel = std::count_if(Paints.begin(), Paints.end(), [](const TPaintSeen &Seen) {
      return Seen.ARect.Right - Seen.ARect.Left == 1 && Seen.ARect.Bottom - Seen.ARect.Top == 1;
    });
    EXPECT_GE(static_cast<std::size_t>(OnePixel), Case.OnePixelPaints);

    QImage Reference(Canvas.Picture().size(), Canvas.Picture().format());
    Reference.setDevicePixelRatio(Canvas.Picture().devicePixelRatio());
    QPainter Painter(&Reference);
    TPainterCanvas Direct(Painter, Width, 160);
    Draw(Direct, Width, 160);
    Direct.EndPaint();
    Painter.end();
    EXPECT_EQ(Canvas.Picture(), Reference);
    Width += 30;
  }
}
