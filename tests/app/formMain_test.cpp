// TfrmMain: the start layout and picture, entering and leaving full screen, the keys and
// clicks that must change nothing, and a throwing handler that leaves the window working.
#include "AppTestSupport.h"
#include "UiTestSupport.h"

#include "formMain.h"
#include "scene/uScene.h"

#include <QAbstractButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// What the window shows and keeps: compared before and after input that must change nothing.
struct TWindowSnapshot {
  bool FullScreenMode;
  int Left, Top, Width, Height;
  TFormBorderStyle BorderStyle;
  TWindowState WindowState;
  bool Frameless;
  bool BarVisible;
  QRect Viewport;
  friend bool operator==(const TWindowSnapshot &, const TWindowSnapshot &) = default;
};

void PrintTo(const TWindowSnapshot &S, std::ostream *Out) {
  *Out << "{full " << S.FullScreenMode << ", " << S.Left << "," << S.Top << " " << S.Width << "x"
       << S.Height << ", border " << int(S.BorderStyle) << ", state " << int(S.WindowState)
       << ", frameless " << S.Frameless << ", bar " << S.BarVisible << "}";
}

class TfrmMainTest : public testing::Test {
public: // the case tables drive the fixture through these

  void SetUp() override {
    Form = CreateForm<TfrmMain>(LoopbackAppClasses());
    ShowAndWait(*Form);
  }

  TWindowSnapshot Snapshot() const {
    return {Form->FullScreenMode(), Form->Left(), Form->Top(), Form->Width(), Form->Height(),
            Form->BorderStyle(), Form->WindowState(),
            Form->windowFlags().testFlag(Qt::FramelessWindowHint), Form->pnlControl().Visible(),
            Form->viewport().geometry()};
  }

  void ClickFullScreen() {
    QTest::mouseClick(Form->btnFullScreen().findChild<QAbstractButton *>(), Qt::LeftButton);
    Settle();
  }

  void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Form.get(), Key, Modifiers);
    Settle();
  }

  /// The viewport's rectangle within the window's picture, and its pixels not green.
  int ViewportPixelsNotGreen() {
    return PixelsOtherThan(GrabImage(*Form), Form->viewport().geometry(), TAlphaColors::Green);
  }

  TFormPtr<TfrmMain> Form;
};

} // namespace

TEST_F(TfrmMainTest, StartsWithTheBarOverAGreenSurfaceInA640By480ClientArea) {
  EXPECT_EQ(Form->Caption(), "Tolvane Desktop");
  EXPECT_EQ(Form->ClientWidth(), 640);
  EXPECT_EQ(Form->ClientHeight(), 480);
  EXPECT_EQ(Form->pnlControl().geometry(), QRect(0, 0, 640, 49));
  EXPECT_EQ(Form->pnlControl().TabOrder(), 0);
  EXPECT_EQ(Form->btnFullScreen().geometry(), QRect(0, 0, 89, 49));
  EXPECT_EQ(Form->btnFullScreen().Text(), "Full Screen");
  EXPECT_EQ(Form->viewport().geometry(), QRect(0, 49, 640, 431));
  EXPECT_FALSE(Form->FullScreenMode());
  EXPECT_EQ(Form->BorderStyle(), TFormBorderStyle::bsSizeable);
  ASSERT_NE(Form->Scene(), nullptr);
  EXPECT_EQ(Form->Scene()->ClearColor(), TAlphaColors::Green);
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U);

  const QImage Picture = GrabImage(*Form);
  EXPECT_EQ(PixelsOtherThan(Picture, QRect(0, 49, 640, 431), TAlphaColors::Green), 0);
  EXPECT_EQ(PixelsOtherThan(Picture, QRect(0, 0, 640, 49), TAlphaColors::Green), 640 * 49)
      << "the bar is not part of the drawing";
}

TEST_F(TfrmMainTest, FullScreenThenEscapeRestoresTheExactBoundsBorderAndBar) {
  const struct {
    const char *What;
    QRect UserBounds; // what the user made of the window first; empty: left as it started
  } cCases[] = {
      {"as started", {}},
      {"after the user resized it", QRect(37, 51, 503, 317)},
      {"after the user made it larger and moved it", QRect(5, 9, 701, 555)},
  };
  const QRect Screen = Form->screen()->geometry();
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    if (!Case.UserBounds.isEmpty()) {
      Form->setGeometry(Case.UserBounds);
      Settle();
    }
    const TWindowSnapshot Before = Snapshot();
    ASSERT_FALSE(Before.FullScreenMode);

    ClickFullScreen();
    EXPECT_TRUE(Form->FullScreenMode());
    EXPECT_EQ(Form->WindowWidth(), Before.Width);
    EXPECT_EQ(Form->WindowHeight(), Before.Height);
    EXPECT_EQ(Form->WindowLeft(), Before.Left);
    EXPECT_EQ(Form->WindowTop(), Before.Top);
    EXPECT_FALSE(Form->pnlControl().Visible());
    EXPECT_EQ(Form->BorderStyle(), TFormBorderStyle::bsNone);
    EXPECT_EQ(Form->WindowState(), TWindowState::wsMaximized);
    EXPECT_TRUE(Form->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->geometry(), Screen);
    EXPECT_EQ(Form->viewport().geometry(), QRect(QPoint(0, 0), Screen.size())) << "the drawing fills the screen";
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);

    Press(Qt::Key_Escape);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
    EXPECT_EQ(Form->viewport().geometry(), QRect(0, 49, Before.Width, Before.Height - 49));
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);
  }
}

TEST_F(TfrmMainTest, InputOutsideItsModeChangesNothing) {
  const struct {
    const char *What;
    bool InFullScreen;
    std::function<void(TfrmMainTest &)> Input;
  } cCases[] = {
      {"Escape while windowed", false, [](TfrmMainTest &T) { T.Press(Qt::Key_Escape); }},
      {"Shift+Escape while windowed", false, [](TfrmMainTest &T) { T.Press(Qt::Key_Escape, Qt::ShiftModifier); }},
      {"a letter in full screen", true, [](TfrmMainTest &T) { T.Press(Qt::Key_A); }},
      {"Return in full screen", true, [](TfrmMainTest &T) { T.Press(Qt::Key_Return); }},
      {"Space in full screen", true, [](TfrmMainTest &T) { T.Press(Qt::Key_Space); }},
      {"F11 in full screen", true, [](TfrmMainTest &T) { T.Press(Qt::Key_F11); }},
      {"the button again in full screen", true, [](TfrmMainTest &T) {
         T.Form->btnFullScreenClick(T.Form->btnFullScreen());
       }},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    if (Case.InFullScreen && !Form->FullScreenMode()) {
      Form->setGeometry(QRect(20, 30, 600, 400)); // bounds the full screen must not lose
      Settle();
      ClickFullScreen();
    }
    if (!Case.InFullScreen && Form->FullScreenMode())
      Press(Qt::Key_Escape);
    ASSERT_EQ(Form->FullScreenMode(), Case.InFullScreen);
    const TWindowSnapshot Before = Snapshot();
    const auto Saved = std::tuple(Form->WindowWidth(), Form->WindowHeight(), Form->WindowTop(), Form->WindowLeft());
    Case.Input(*this);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_EQ(std::tuple(Form->WindowWidth(), Form->WindowHeight(), Form->WindowTop(), Form->WindowLeft()), Saved);
  }
}

TEST_F(TfrmMainTest, EscapeLeavesKeyAndKeyCharAsTheyWere) {
  for (const bool InFullScreen : {false, true}) {
    if (InFullScreen)
      ClickFullScreen();
    TVirtualKey Key = cvkEscape;
    char16_t KeyChar = u'\x1b';
    Form->FormKeyDown(*Form, Key, KeyChar, {});
    EXPECT_EQ(Key, cvkEscape);
    EXPECT_EQ(KeyChar, u'\x1b');
    EXPECT_FALSE(Form->FullScreenMode());
  }
}

TEST_F(TfrmMainTest, AThrowingHandlerLeavesTheWindowWorking) {
  const struct {
    const char *What;
    const char *Where;
    std::function<void(TfrmMainTest &)> Throw; // installs a throwing handler and triggers it
  } cCases[] = {
      {"paint", "viewport.OnPaint", [](TfrmMainTest &T) {
         T.Form->viewport().OnPaint = [](TObject &, TCanvas &, const TRectF &) { throw std::runtime_error("bad paint"); };
         T.Form->viewport().repaint();
       }},
      {"click", "btnFullScreen.OnClick", [](TfrmMainTest &T) {
         T.Form->btnFullScreen().OnClick = [](TObject &) { throw std::out_of_range("bad click"); };
         T.ClickFullScreen();
       }},
      {"key", "frmMain.OnKeyDown", [](TfrmMainTest &T) {
         T.Form->OnKeyDown = [](TObject &, TVirtualKey &, char16_t &, TShiftState) { throw std::runtime_error("bad key"); };
         T.Press(Qt::Key_Escape);
       }},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    const auto Paint = Form->viewport().OnPaint;
    const auto Click = Form->btnFullScreen().OnClick;
    const auto Key = Form->OnKeyDown;

    testing::internal::CaptureStderr();
    Case.Throw(*this);
    const std::string Errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LineCount(Errors), 1) << Errors;
    EXPECT_NE(Errors.find(Case.Where), std::string::npos) << Errors;

    Form->viewport().OnPaint = Paint;
    Form->btnFullScreen().OnClick = Click;
    Form->OnKeyDown = Key;
    const TWindowSnapshot Before = Snapshot();
    ClickFullScreen();
    EXPECT_TRUE(Form->FullScreenMode());
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);
  }
}

TEST_F(TfrmMainTest, FormDestroyFreesTheScene) {
  Form->FormDestroy(*Form);
  EXPECT_EQ(Form->Scene(), nullptr);
  Form->viewport().repaint(); // paints nothing, and must not fail
  Form->FormDestroy(*Form);
  EXPECT_EQ(Form->Scene(), nullptr);
}
