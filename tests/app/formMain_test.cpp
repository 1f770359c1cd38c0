// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain: the start layout and picture, entering and leaving full screen, the keys and
// clicks that must change nothing, the Esc hint, the bar's link text, and errors in its
// handlers that leave the window working.
#include "UiTestSupport.h"

#include "formConnect.h"
#include "formMain.h"
#include "scene/uScene.h"
#include "ui/Viewport3D.h"
#include "ui/canvas/PainterCanvas.h"
#include "ui/canvas/RetainedCanvas.h"
#include "rtl/Stream.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

/// What the window shows and keeps: compared before and after input that must change nothing.
struct TWindowSnapshot {
  bool FullScreenMode;
  QRect Bounds;
  Qt::WindowStates State;
  bool BarVisible;
  QRect Viewport;
  friend bool operator==(const TWindowSnapshot &, const TWindowSnapshot &) = default;
};

void PrintTo(const TWindowSnapshot &S, std::ostream *Out) {
  *Out << "{full " << S.FullScreenMode << ", " << S.Bounds.x() << "," << S.Bounds.y() << " " << S.Bounds.width()
       << "x" << S.Bounds.height() << ", state " << S.State.toInt() << ", bar " << S.BarVisible << "}";
}

/// A painter canvas that throws once, in the paint (as a render running out of memory
/// would) or at its end (as the retained canvas would when its cache cannot grow).
class TThrowingCanvas final : public TSurfaceCanvas {
public:
  enum class TWhen : std::uint8_t { twInPaint, twAtEnd };
  explicit TThrowingCanvas(TWhen AWhen) : When(AWhen) {}
  void BeginPaint(QPainter &Painter, int AWidth, int AHeight) override {
    ResetBrushes();
    fInner.BeginPaint(Painter, AWidth, AHeight);
  }
  void EndPaint() override {
    fInner.EndPaint();
    if (When == TWhen::twAtEnd && std::exchange(Throw, false))
      throw std::runtime_error("bad end of paint");
  }
  [[nodiscard]] int Width() const override { return fInner.Width(); }
  [[nodiscard]] int Height() const override { return fInner.Height(); }
  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override {
    if (When == TWhen::twInPaint && std::exchange(Throw, false))
      throw std::runtime_error("bad paint");
    fInner.ClearRect(ARect, AColor);
  }
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override {
    fInner.DrawLine(APt1, APt2, AOpacity);
  }
  const TWhen When;
  bool Throw = true;

private:
  TPainterCanvas fInner;
};

/// A painter canvas that notes the size of every paint: each size of a large drawing is a
/// full replay.
class TSizeNotingCanvas final : public TSurfaceCanvas {
public:
  explicit TSizeNotingCanvas(std::vector<QSize> &ASizes) : Sizes(ASizes) {}
  void BeginPaint(QPainter &Painter, int AWidth, int AHeight) override {
    ResetBrushes();
    Sizes.emplace_back(AWidth, AHeight);
    fInner.BeginPaint(Painter, AWidth, AHeight);
  }
  void EndPaint() override { fInner.EndPaint(); }
  [[nodiscard]] int Width() const override { return fInner.Width(); }
  [[nodiscard]] int Height() const override { return fInner.Height(); }
  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override { fInner.ClearRect(ARect, AColor); }
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override {
    fInner.DrawLine(APt1, APt2, AOpacity);
  }
  std::vector<QSize> &Sizes;

private:
  TPainterCanvas fInner;
};

/// Hands every event its watched object receives to a function.
class TEventWatcher final : public QObject {
public:
  explicit TEventWatcher(std::function<bool(QObject *, QEvent *)> AWatch) : Watch(std::move(AWatch)) {}
  bool eventFilter(QObject *Watched, QEvent *Event) override { return Watch(Watched, Event); }
  std::function<bool(QObject *, QEvent *)> Watch;
};

class TfrmMainTest : public testing::Test {
public: // the case tables drive the fixture through these
  void SetUp() override {
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback());
    ShowAndWait(*Form);
  }

  TWindowSnapshot Snapshot() const {
    return {Form->FullScreenMode(), Form->geometry(), Form->windowState(), Form->pnlControl().isVisible(),
            Form->viewport().geometry()};
  }

  void ClickFullScreen() {
    QTest::mouseClick(&Form->btnFullScreen(), Qt::LeftButton);
    Settle();
  }

  void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Form.get(), Key, Modifiers);
    Settle();
  }

  /// The drawing's own pixels (the surface alone, without what the window lays over it)
  /// that are not green.
  int ViewportPixelsNotGreen() {
    return PixelsOtherThan(GrabImage(Form->viewport()), Form->viewport().rect(), TAlphaColors::Green);
  }

  std::unique_ptr<TfrmMain> Form;
};

} // namespace

TEST_F(TfrmMainTest, StartsWithTheBarOverAGreenSurfaceInA640By480ClientArea) {
  EXPECT_EQ(Form->windowTitle(), "Tolvane Desktop");
  EXPECT_EQ(Form->objectName(), "frmMain");
  EXPECT_EQ(Form->size(), QSize(640, 480));
  EXPECT_EQ(Form->pnlControl().geometry(), QRect(0, 0, 640, 49));
  EXPECT_EQ(Form->btnFullScreen().geometry(), QRect(0, 0, 89, 49));
  EXPECT_EQ(Form->btnFullScreen().text(), "Full Screen");
  EXPECT_EQ(Form->viewport().geometry(), QRect(0, 49, 640, 431));
  EXPECT_FALSE(Form->FullScreenMode());
  EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
  ASSERT_NE(Form->Scene(), nullptr);
  EXPECT_EQ(Form->Scene()->ClearColor(), TAlphaColors::Green);
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U);
  EXPECT_EQ(Form->btnFullScreen().menu(), nullptr) << "one monitor: no menu of monitors";

  const QImage Picture = GrabImage(*Form);
  EXPECT_EQ(PixelsOtherThan(Picture, QRect(0, 49, 640, 431), TAlphaColors::Green), 0);
  EXPECT_EQ(PixelsOtherThan(Picture, QRect(0, 0, 640, 49), TAlphaColors::Green), 640 * 49)
      << "the bar is not part of the drawing";
}

TEST_F(TfrmMainTest, FullScreenThenEscapeRestoresTheExactBoundsAndBar) {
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
    EXPECT_EQ(Form->WindowWidth(), Before.Bounds.width());
    EXPECT_EQ(Form->WindowHeight(), Before.Bounds.height());
    EXPECT_EQ(Form->WindowLeft(), Before.Bounds.left());
    EXPECT_EQ(Form->WindowTop(), Before.Bounds.top());
    EXPECT_FALSE(Form->pnlControl().isVisible());
    EXPECT_TRUE(Form->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->geometry(), Screen);
    EXPECT_EQ(Form->viewport().geometry(), QRect(QPoint(0, 0), Screen.size())) << "the drawing fills the screen";
    EXPECT_TRUE(Form->lblEscHint().isVisible()) << "the way back is shown";
    EXPECT_EQ(ViewportPixelsNotGreen(), 0) << "the hint is not part of the drawing";

    Press(Qt::Key_Escape);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->lblEscHint().isVisible());
    EXPECT_EQ(Form->viewport().geometry(), QRect(0, 49, Before.Bounds.width(), Before.Bounds.height() - 49));
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);
  }
}

// Entering and leaving full screen pass through a size where the bar has changed and the
// window has not yet: the surface is painted only at the size each settles at.
TEST_F(TfrmMainTest, EachToggleIsPaintedOnlyAtTheSizeItSettlesAt) {
  std::vector<QSize> Sizes;
  Form->viewport().SetCanvas(std::make_unique<TSizeNotingCanvas>(Sizes));
  Settle();
  const QSize Screen = Form->screen()->geometry().size();
  for (int Toggle = 0; Toggle < 2; ++Toggle) {
    SCOPED_TRACE(Toggle);
    Sizes.clear();
    ClickFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Sizes.empty() && Sizes.back() == Screen; }, 5000));
    EXPECT_EQ(std::count(Sizes.begin(), Sizes.end(), Sizes.back()), static_cast<long>(Sizes.size()))
        << "first painted at " << Sizes.front().width() << "x" << Sizes.front().height();
    Sizes.clear();
    Press(Qt::Key_Escape);
    const QSize Windowed(640, 431);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Sizes.empty() && Sizes.back() == Windowed; }, 5000));
    EXPECT_EQ(std::count(Sizes.begin(), Sizes.end(), Windowed), static_cast<long>(Sizes.size()))
        << "first painted at " << Sizes.front().width() << "x" << Sizes.front().height();
  }
}

// While the window is shown, the surface keeps the picture at the size full screen goes to
// up to date beside its own: the first paint at either size shows the exact drawing at once.
TEST_F(TfrmMainTest, FullScreenAndEscapeEachFirstPaintTheExactDrawingWithoutDrawingIt) {
  for (int Stroke = 0; Stroke < 40; ++Stroke) {
    TSceneAction Action{TSceneActionType::saFreehand, 0, {}, 0};
    for (int Point = 0; Point < 30; ++Point)
      Action.Points.push_back({static_cast<float>(Stroke) / 40.0F + static_cast<float>(Point % 2) * 0.04F,
                               static_cast<float>(Point) / 30.0F});
    Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
    TMemoryStream Stream;
    TScene::ActionToStream(Action, Stream);
    const std::vector<std::uint8_t> Bytes = Stream.TakeBytes();
    ASSERT_EQ(Form->Board()->Submit({TRequestKind::rkAction, TBoard::WebDevice("pen"), Bytes}), TResourceStatus::rsApplied);
  }
  TViewport3D &View = Form->viewport();
  const auto Canvas = [&]() -> const TRetainedCanvas & { return static_cast<const TRetainedCanvas &>(View.Canvas()); };
  const auto UpToDate = [&] {
    View.update();
    return Canvas().Crisp() && Canvas().LastPath() == TRetainedPath::rpUnchanged && View.Spare() != nullptr &&
           View.Spare()->Crisp() && View.Spare()->LastPath() == TRetainedPath::rpUnchanged;
  };
  struct TFirst {
    QSize Size;
    TRetainedPath Path = TRetainedPath::rpNone;
    bool Crisp = false;
  };
  std::vector<TFirst> Paints;
  QObject::connect(&View, &TViewport3D::Painted, &View,
                   [&] { Paints.push_back({View.size(), Canvas().LastPath(), Canvas().Crisp()}); });
  const QSize Screen = Form->screen()->geometry().size();
  const QSize Windowed = View.size();
  for (const bool Enter : {true, false}) {
    SCOPED_TRACE(Enter ? "Full Screen" : "Escape");
    ASSERT_TRUE(QTest::qWaitFor(UpToDate, 20000));
    Settle(); // the paint the last check asked for
    Paints.clear();
    if (Enter)
      ClickFullScreen();
    else
      Press(Qt::Key_Escape);
    const QSize Size = Enter ? Screen : Windowed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Paints.empty(); }, 5000));
    EXPECT_EQ(Paints.front().Size, Size);
    EXPECT_EQ(Paints.front().Path, TRetainedPath::rpUnchanged) << "the picture was drawn before the toggle";
    EXPECT_TRUE(Paints.front().Crisp);
    QImage Reference(Canvas().Picture().size(), Canvas().Picture().format());
    QPainter Painter(&Reference);
    TPainterCanvas Direct(Painter, Size.width(), Size.height());
    Form->Board()->Scene().Render(Direct, {0, 0, static_cast<float>(Size.width()), static_cast<float>(Size.height())});
    Direct.EndPaint();
    Painter.end();
    EXPECT_EQ(Canvas().Picture(), Reference);
  }
}

// A kept stroke repaints only the part of the window it colours, and a pen change none of
// it; the window still shows what a full replay paints (its own pixels, as the screen has
// them, not a fresh render of the widget).
TEST_F(TfrmMainTest, AKeptStrokeRepaintsOnlyWhatItColours) {
  TViewport3D &View = Form->viewport();
  const auto Submit = [&](const TSceneAction &Action) {
    TMemoryStream Stream;
    TScene::ActionToStream(Action, Stream);
    ASSERT_EQ(Form->Board()->Submit({TRequestKind::rkAction, TBoard::WebDevice("pen"), Stream.TakeBytes()}),
              TResourceStatus::rsApplied);
  };
  const auto Stroke = [](float Left, float Top) {
    TSceneAction Action{TSceneActionType::saFreehand, 0, {}, 0};
    for (int Point = 0; Point < 12; ++Point)
      Action.Points.push_back({Left + 0.01F * static_cast<float>(Point), Top + 0.004F * static_cast<float>(Point % 3)});
    Action.PointCount = static_cast<std::uint32_t>(Action.Points.size());
    return Action;
  };
  std::vector<QRect> Painted;
  QObject::connect(
      &View, &TViewport3D::Paint, &View,
      [&](TCanvas &, const TRectF &Rect) {
        Painted.push_back(QRectF(QPointF(Rect.Left, Rect.Top), QPointF(Rect.Right, Rect.Bottom)).toAlignedRect());
      },
      Qt::DirectConnection);
  Submit(Stroke(0.5F, 0.5F));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Painted.empty(); }, 5000));
  Settle();

  Painted.clear();
  Submit({TSceneActionType::saPenWidth, 9, {}, 0});
  Submit({TSceneActionType::saStrokeColor, 0xFF2040C0U, {}, 0});
  Settle();
  EXPECT_TRUE(Painted.empty()) << "a pen change colours nothing";

  Submit(Stroke(0.1F, 0.2F));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Painted.empty(); }, 5000));
  Settle();
  // 12 points over 0.11 of the width and 0.008 of the height, a 9-pixel pen, and a margin.
  const QRect Near(QPoint(static_cast<int>(0.1 * View.width()) - 10, static_cast<int>(0.2 * View.height()) - 10),
                   QPoint(static_cast<int>(0.21 * View.width()) + 10, static_cast<int>(0.208 * View.height()) + 10));
  for (const QRect &Rect : Painted)
    EXPECT_TRUE(Near.contains(Rect)) << Rect.x() << "," << Rect.y() << " " << Rect.width() << "x" << Rect.height();

  const QImage Shown = Form->screen()
                           ->grabWindow(Form->winId())
                           .toImage()
                           .copy(QRect(View.mapTo(Form.get(), QPoint(0, 0)), View.size() * View.devicePixelRatio()))
                           .convertToFormat(QImage::Format_ARGB32);
  QImage Reference(View.size() * View.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
  Reference.setDevicePixelRatio(View.devicePixelRatio());
  QPainter Painter(&Reference);
  TPainterCanvas Direct(Painter, View.width(), View.height());
  Form->Board()->Scene().Render(Direct, {0, 0, static_cast<float>(View.width()), static_cast<float>(View.height())});
  Direct.EndPaint();
  Painter.end();
  EXPECT_EQ(Shown, Reference.convertToFormat(QImage::Format_ARGB32));
}

// Input waits while a long paint holds the main thread, so an Escape pressed before the
// click on Full Screen can arrive after it: only one pressed later leaves full screen.
TEST_F(TfrmMainTest, AnEscapePressedBeforeFullScreenWasEnteredDoesNotLeaveIt) {
  std::uint64_t Clicked = 0;
  auto Watch = [&](QObject *, QEvent *Event) {
    if (Event->type() == QEvent::MouseButtonRelease)
      Clicked = static_cast<QInputEvent *>(Event)->timestamp();
    return false;
  };
  TEventWatcher Watcher(Watch);
  Form->btnFullScreen().installEventFilter(&Watcher);
  ClickFullScreen();
  ASSERT_TRUE(Form->FullScreenMode());
  ASSERT_GT(Clicked, 1U);
  const auto SendEscape = [&](std::uint64_t Timestamp) {
    QKeyEvent Event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    Event.setTimestamp(Timestamp);
    QApplication::sendEvent(Form.get(), &Event);
    Settle();
  };
  SendEscape(Clicked - 1);
  EXPECT_TRUE(Form->FullScreenMode()) << "a stale Escape left full screen";
  SendEscape(Clicked + 1);
  EXPECT_FALSE(Form->FullScreenMode());
}

TEST_F(TfrmMainTest, TheEscHintFadesAwayByItself) {
  ClickFullScreen();
  ASSERT_TRUE(Form->lblEscHint().isVisible());
  const QRect Hint = Form->lblEscHint().geometry();
  EXPECT_TRUE(Form->rect().contains(Hint)) << "placed on the full-screen window";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->lblEscHint().isVisible(); }, 5000));
  EXPECT_TRUE(Form->FullScreenMode());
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
      {"the button again in full screen", true, [](TfrmMainTest &T) { T.Form->btnFullScreenClick(); }},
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

TEST_F(TfrmMainTest, EscapeIsNotConsumedByTheWindow) {
  for (const bool InFullScreen : {false, true}) {
    SCOPED_TRACE(InFullScreen ? "full screen" : "windowed");
    if (InFullScreen)
      ClickFullScreen();
    QKeyEvent Event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(Form.get(), &Event);
    EXPECT_FALSE(Event.isAccepted()) << "the key is left to whoever else wants it";
    EXPECT_FALSE(Form->FullScreenMode());
  }
}

TEST_F(TfrmMainTest, AnErrorInAHandlerIsReportedOnOneLineAndTheWindowGoesOn) {
  const struct {
    const char *What;
    const char *Where;
    std::function<void(TfrmMainTest &)> Throw; // makes a handler throw once, and triggers it
  } cCases[] = {
      {"paint", "viewport.Paint: bad paint", [](TfrmMainTest &T) {
         T.Form->viewport().SetCanvas(std::make_unique<TThrowingCanvas>(TThrowingCanvas::TWhen::twInPaint));
         T.Form->viewport().repaint();
       }},
      {"end of paint", "viewport.Paint: bad end of paint", [](TfrmMainTest &T) {
         T.Form->viewport().SetCanvas(std::make_unique<TThrowingCanvas>(TThrowingCanvas::TWhen::twAtEnd));
         T.Form->viewport().repaint();
       }},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    testing::internal::CaptureStderr();
    Case.Throw(*this);
    const std::string Errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LineCount(Errors), 1) << Errors;
    EXPECT_NE(Errors.find(Case.Where), std::string::npos) << Errors;

    const TWindowSnapshot Before = Snapshot();
    ClickFullScreen();
    EXPECT_TRUE(Form->FullScreenMode());
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_EQ(ViewportPixelsNotGreen(), 0);
  }
}

TEST_F(TfrmMainTest, FormDestroyFreesTheSceneAndStopsTheLink) {
  ASSERT_NE(Form->TetheringManager().TcpPort(), 0);
  Form->FormDestroy();
  EXPECT_EQ(Form->Scene(), nullptr);
  EXPECT_FALSE(Form->TetheringManager().Enabled());
  EXPECT_EQ(Form->TetheringManager().TcpPort(), 0) << "nobody can connect to a closing window";
  Form->viewport().repaint(); // paints nothing, and must not fail
  Form->FormDestroy();
  EXPECT_EQ(Form->Scene(), nullptr);
}

TEST_F(TfrmMainTest, TheBarSaysWhereTheDesktopIsRightAligned) {
  const QLabel &Where = Form->lblWhere();
  EXPECT_TRUE(Where.text().contains("127.0.0.1")) << Where.text().toStdString();
  EXPECT_TRUE(Where.text().endsWith("waiting for a device")) << Where.text().toStdString();
  EXPECT_TRUE(Where.alignment().testFlag(Qt::AlignRight));
  // It ends where the "Connect…" button at the bar's right end begins.
  EXPECT_EQ(Where.geometry().right(), Form->btnConnect().geometry().left() - 1);
}

TEST_F(TfrmMainTest, ASecondDesktopOnTakenPortsSaysItCannotReceive) {
  TTetheringSettings Taken = TTetheringSettings::Loopback();
  Taken.DiscoveryPort = Form->TetheringManager().DiscoveryPort();
  Taken.TcpPort = Form->TetheringManager().TcpPort();
  TfrmMain Second(Taken);
  const QString Text = Second.lblWhere().text();
  EXPECT_TRUE(Text.contains("cannot receive drawings")) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QString::number(Taken.TcpPort))) << Text.toStdString();
  EXPECT_FALSE(Text.contains("waiting for a device")) << Text.toStdString();
  ShowAndWait(Second);
  EXPECT_EQ(Second.size(), QSize(640, 480)) << "the longer text does not widen the window";
}

// The "Connect…" panel takes what its contents ask for, but never more than the screen it
// opens on: in logical pixels, a 768-pixel-high screen is 512 high at scale 1.5 and 384 at
// scale 2. There everything shows at once, Forget and the open-board box included; on a
// still smaller screen it scrolls instead of running off it. Escape closes it.
TEST_F(TfrmMainTest, TheConnectPanelFitsTheScreenAndEscapeClosesIt) {
  Form->btnConnectClick();
  ASSERT_NE(Form->ConnectPanel(), nullptr);
  TfrmConnect &Panel = *Form->ConnectPanel();
  ShowAndWait(Panel);
  const struct {
    const char *What;
    QSize Screen; // logical pixels
    bool Whole;   // everything shows without scrolling
  } cCases[] = {
      {"1366 x 768 at scale 2", {683, 384}, true},
      {"1024 x 768 at scale 2", {512, 384}, true},
      {"1024 x 768 at scale 1.5", {683, 512}, true},
      {"1920 x 1080 at scale 1", {1920, 1040}, true},
      {"a screen smaller than any sold", {400, 260}, false},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    Panel.FitTo(QRect(QPoint(0, 0), Case.Screen));
    Settle();
    EXPECT_LE(Panel.width(), Case.Screen.width());
    EXPECT_LE(Panel.height(), Case.Screen.height() - 40) << "no room for the window's title bar";
    const QScrollArea &Scroll = Panel.scrConnect();
    EXPECT_EQ(!Scroll.verticalScrollBar()->isVisible() && !Scroll.horizontalScrollBar()->isVisible(), Case.Whole)
        << Panel.width() << "x" << Panel.height();
    for (const char *Name : {"btnForget", "chkOpenBoard", "qrWebLink"}) {
      const auto *Part = Panel.findChild<QWidget *>(Name);
      ASSERT_NE(Part, nullptr) << Name;
      const QRect Shown = QRect(Part->mapTo(Scroll.viewport(), QPoint(0, 0)), Part->size());
      if (Case.Whole) {
        EXPECT_TRUE(Scroll.viewport()->rect().contains(Shown)) << Name << " is not all in sight";
      }
    }
  }
  QTest::keyClick(&Panel, Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(Panel.isVisible()) << "Escape left the panel open";
}
