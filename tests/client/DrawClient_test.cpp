// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's window, offscreen, connected to a test desktop on loopback: a stroke
// drawn with the mouse and each tool arrive as the actions the scene applied.
#include "ClientWindow.h"
#include "DrawingSurface.h"
#include "PenInput.h"
#include "ScopedEnvironment.h"
#include "TestDesktop.h"
#include "ToolPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using enum TSceneActionType;

void SendMouse(QWidget *Widget, QEvent::Type Type, QPointF Position, Qt::MouseButtons Buttons) {
  QMouseEvent Event(Type, Position, Widget->mapToGlobal(Position), Qt::LeftButton, Buttons, Qt::NoModifier);
  QApplication::sendEvent(Widget, &Event);
}

void DrawLine(QWidget *Surface, QPointF From, QPointF To) {
  SendMouse(Surface, QEvent::MouseButtonPress, From, Qt::LeftButton);
  SendMouse(Surface, QEvent::MouseMove, (From + To) / 2, Qt::LeftButton);
  SendMouse(Surface, QEvent::MouseButtonRelease, To, Qt::NoButton);
}

QPushButton *ConnectButton(const TClientWindow &Window) {
  for (auto *Button : Window.findChildren<QPushButton *>())
    if (Button->text() == QStringLiteral("Connect"))
      return Button;
  return nullptr;
}

class DrawClient : public ::testing::Test {
protected:
  void SetUp() override {
    Window.show();
    ASSERT_TRUE(WaitUntil([&] { return Window.DesktopList()->count() == 1 && !Window.LearningNames(); }));
    // Listed by the name it announced, which the client asked for without unpairing.
    EXPECT_EQ(Window.DesktopList()->currentText().toStdString().rfind("Lounge (127.0.0.1:", 0), 0U)
        << Window.DesktopList()->currentText().toStdString();
    EXPECT_EQ(Desktop.Unpairs, 0);
    Window.ConnectToListed(0);
    ASSERT_TRUE(Window.IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return Window.StatusText() == "Connected to Lounge"; }))
        << Window.StatusText().toStdString();
    // A client with nothing drawn joins the board as it is: nothing cleared, nothing sent.
    ASSERT_TRUE(ReceivedExactly(0));
    // This desktop answers "BoardFollow" as an older one does: the client shows its own drawing.
    EXPECT_FALSE(Window.ShowsBoard());
  }

  // Waits for exactly Count more actions, then a moment for any extra one.
  bool ReceivedExactly(std::size_t Count) {
    const bool Arrived = WaitUntil([&] { return Desktop.Received().size() >= Count; });
    WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    return Arrived && Desktop.Received().size() == Count;
  }

  TTestDesktop Desktop{"Lounge"};
  TClientWindow Window{Desktop.Discovery()};
};

TEST_F(DrawClient, AMouseStrokeArrivesNormalized) {
  TDrawingSurface *Surface = Window.Surface();
  ASSERT_TRUE(WaitUntil([&] { return Window.Scene().WidthAdjustment() > 0; })); // painted once
  const float W = static_cast<float>(Surface->width());
  const float H = static_cast<float>(Surface->height());

  SendMouse(Surface, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton);
  SendMouse(Surface, QEvent::MouseMove, {60, 45}, Qt::LeftButton);
  SendMouse(Surface, QEvent::MouseMove, {110, 70}, Qt::LeftButton);
  EXPECT_TRUE(Desktop.Received().empty()); // nothing is sent before the stroke ends
  SendMouse(Surface, QEvent::MouseButtonRelease, {110, 70}, Qt::NoButton);

  ASSERT_TRUE(ReceivedExactly(3)); // its colour and width, then the stroke
  const TSceneAction Stroke = Desktop.Received()[2];
  EXPECT_EQ(Stroke.Action, saFreehand);
  // The stroke passes through every sample, in order (smoothed points lie between them),
  // and starts and ends at the first and last.
  const std::vector<TPointF> Expected{{10 / W, 20 / H}, {60 / W, 45 / H}, {110 / W, 70 / H}};
  ASSERT_GE(Stroke.PointCount, Expected.size());
  const auto Near = [](const TPointF &A, const TPointF &B) { return std::abs(A.X - B.X) < 1e-6 && std::abs(A.Y - B.Y) < 1e-6; };
  EXPECT_TRUE(Near(Stroke.Points.front(), Expected.front()));
  EXPECT_TRUE(Near(Stroke.Points.back(), Expected.back()));
  auto At = Stroke.Points.begin();
  for (const TPointF &Sample : Expected) {
    At = std::find_if(At, Stroke.Points.end(), [&](const TPointF &Point) { return Near(Point, Sample); });
    EXPECT_NE(At, Stroke.Points.end()) << Sample.X << "," << Sample.Y;
  }
  EXPECT_TRUE(Stroke.Widths.empty()); // a mouse has no pressure
  // The client keeps what it sent, so both ends show the same drawing.
  EXPECT_EQ(Window.Scene().ActionCount(), 3U);
}

// The pen's colour and width travel with each stroke, not on their own: a colour picked and
// never drawn with is nothing to undo, and every stroke comes out in its own pen whatever
// another client or a clear did to the desktop's pen before it.
// A pen draws with its pressure: thin where it pressed lightly. A desktop that never said it
// draws widths gets the stroke's plain line, every point of it.
TEST_F(DrawClient, APensPressureIsKeptAndADesktopThatDoesNotDrawWidthsGetsThePlainLine) {
  TDrawingSurface *Surface = Window.Surface();
  ASSERT_TRUE(WaitUntil([&] { return Window.Scene().WidthAdjustment() > 0; }));
  SendTablet(Surface, QEvent::TabletPress, {20, 50}, 0.0);
  for (int Step = 1; Step <= 20; ++Step)
    SendTablet(Surface, QEvent::TabletMove, {20.0 + 9 * Step, 50}, Step / 20.0);
  SendTablet(Surface, QEvent::TabletRelease, {200, 50}, 1.0);
  ASSERT_TRUE(ReceivedExactly(3));
  const TSceneAction &Kept = Window.Scene().Actions().back();
  ASSERT_EQ(Kept.Widths.size(), Kept.PointCount);
  EXPECT_FLOAT_EQ(Kept.Widths.front(), TDrawingSurface::PressureWidth(0.0));
  EXPECT_FLOAT_EQ(Kept.Widths.back(), 1.0F);
  EXPECT_TRUE(std::is_sorted(Kept.Widths.begin(), Kept.Widths.end()));
  const TSceneAction Sent = Desktop.Received()[2];
  EXPECT_EQ(Sent.PointCount, Kept.PointCount);
  EXPECT_TRUE(Sent.Widths.empty());
  EXPECT_TRUE(Surface->PenOnly()) << "a pen was seen, so fingers no longer draw";
  EXPECT_TRUE(Window.Tools()->PenOnlyAction()->isChecked());
}

// A palm that touched first gives way to the pen, whose stroke arrives whole; once a pen has
// drawn, fingers draw nothing; and with fingers allowed, a second finger never moves the
// first finger's stroke.
TEST_F(DrawClient, APalmGivesWayToThePenAndASecondFingerSpoilsNothing) {
  TDrawingSurface *Surface = Window.Surface();
  ASSERT_TRUE(WaitUntil([&] { return Window.Scene().WidthAdjustment() > 0; }));
  const float W = static_cast<float>(Surface->width());
  const float H = static_cast<float>(Surface->height());
  const std::unique_ptr<QPointingDevice> Owned(QTest::createTouchDevice()); // the caller owns it
  QPointingDevice *Touchscreen = Owned.get();
  // Stroke Index of what the desktop received goes straight along Y = Row, from X0 to X1.
  const auto ExpectStraight = [&](std::size_t Index, float X0, float X1, float Row, const char *Why) {
    ASSERT_GT(Desktop.Received().size(), Index);
    const TSceneAction Stroke = Desktop.Received()[Index]; // a copy: Received() is one too
    EXPECT_NEAR(Stroke.Points.front().X, X0 / W, 1e-6);
    EXPECT_NEAR(Stroke.Points.back().X, X1 / W, 1e-6);
    for (std::uint32_t idx = 0; idx < Stroke.PointCount; ++idx)
      EXPECT_NEAR(Stroke.Points[idx].Y, Row / H, 1e-6) << Why;
  };

  QTest::touchEvent(Surface, Touchscreen).press(1, {300, 200}, Surface);
  QTest::touchEvent(Surface, Touchscreen).move(1, {320, 230}, Surface);
  SendTablet(Surface, QEvent::TabletPress, {40, 40}, 0.5);
  QTest::touchEvent(Surface, Touchscreen).move(1, {340, 260}, Surface);
  SendTablet(Surface, QEvent::TabletMove, {80, 40}, 0.5);
  SendTablet(Surface, QEvent::TabletRelease, {120, 40}, 0.5);
  QTest::touchEvent(Surface, Touchscreen).release(1, {340, 260}, Surface);
  ASSERT_TRUE(ReceivedExactly(3));
  ExpectStraight(2, 40, 120, 40, "the palm's touch moved the pen's stroke");
  EXPECT_EQ(Window.Scene().ActionCount(), 3U) << "the palm's stroke was kept";

  QTest::touchEvent(Surface, Touchscreen).press(1, {300, 200}, Surface);
  QTest::touchEvent(Surface, Touchscreen).release(1, {350, 200}, Surface);
  EXPECT_TRUE(ReceivedExactly(3)) << "a finger drew after the pen";

  ASSERT_TRUE(Window.Tools()->PenOnlyAction()->isChecked()) << "the toolbar does not show pen only";
  Window.Tools()->PenOnlyAction()->trigger(); // fingers may draw again
  QTest::touchEvent(Surface, Touchscreen).press(1, {100, 300}, Surface);
  QTest::touchEvent(Surface, Touchscreen).stationary(1).press(2, {400, 100}, Surface);
  QTest::touchEvent(Surface, Touchscreen).move(1, {150, 300}, Surface).move(2, {420, 60}, Surface);
  QTest::touchEvent(Surface, Touchscreen).release(1, {200, 300}, Surface).stationary(2);
  QTest::touchEvent(Surface, Touchscreen).move(2, {440, 20}, Surface);
  QTest::touchEvent(Surface, Touchscreen).release(2, {440, 20}, Surface);
  ASSERT_TRUE(ReceivedExactly(6));
  ExpectStraight(5, 100, 200, 300, "the second finger moved the first's stroke");
}

TEST_F(DrawClient, EachStrokeCarriesItsPenAndToolsSendWhatChangesTheBoard) {
  TToolPanel *Tools = Window.Tools();
  ASSERT_TRUE(WaitUntil([&] { return Window.Scene().WidthAdjustment() > 0; }));
  Tools->StrokeColorAction(2)->trigger();
  Tools->PenWidth()->setValue(7);
  EXPECT_TRUE(ReceivedExactly(0));
  EXPECT_EQ(Tools->PenLabel()->text().toStdString(), "Pen: Red, 7 px");
  EXPECT_TRUE(Tools->StrokeColorAction(2)->isChecked());
  EXPECT_FALSE(Tools->UndoAction()->isEnabled()) << "nothing of its own to undo";

  DrawLine(Window.Surface(), {10, 10}, {50, 50});
  ASSERT_TRUE(ReceivedExactly(3));
  EXPECT_EQ(Desktop.Received()[0].Action, saStrokeColor);
  EXPECT_EQ(static_cast<std::uint32_t>(Desktop.Received()[0].Data), TToolPanel::Palette()[2].Color);
  EXPECT_EQ(Desktop.Received()[1].Action, saPenWidth);
  EXPECT_EQ(Desktop.Received()[1].Data, 7U);
  EXPECT_EQ(Desktop.Received()[2].Action, saFreehand);
  EXPECT_TRUE(Tools->UndoAction()->isEnabled());

  Desktop.ClearReceived();
  Tools->BackgroundColorAction(2)->trigger();
  ASSERT_TRUE(ReceivedExactly(1));
  EXPECT_EQ(Desktop.Received()[0].Action, saBackColor);
  EXPECT_TRUE(Tools->BackgroundColorAction(2)->isChecked());
  EXPECT_FALSE(Tools->BackgroundColorAction(0)->isChecked());
}

// Focus in the address or the width box, whose own undo would take the keys: the drawing's
// undo and redo still run.
// The test desktop does not know the request, so the client falls back to bare undos.
TEST_F(DrawClient, CtrlZUndoesTheLastStrokeWhereverFocusIsAndCtrlShiftZRedoesIt) {
  ASSERT_TRUE(WaitUntil([&] { return Window.Scene().WidthAdjustment() > 0; }));
  DrawLine(Window.Surface(), {10, 10}, {50, 50});
  ASSERT_TRUE(ReceivedExactly(3));
  Desktop.ClearReceived();
  auto *Address = Window.findChild<QLineEdit *>();
  ASSERT_NE(Address, nullptr);
  Window.activateWindow();
  Address->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Address->hasFocus(); }));
  QTest::keyClick(Address, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(ReceivedExactly(3));
  for (const auto &Action : Desktop.Received())
    EXPECT_EQ(Action.Action, saUndo);
  EXPECT_EQ(Window.Scene().ActionCount(), 0U);
  EXPECT_FALSE(Window.Tools()->UndoAction()->isEnabled());

  Desktop.ClearReceived();
  QSpinBox *Width = Window.Tools()->PenWidth(); // its own undo would take the keys too
  Width->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return Width->hasFocus(); }));
  QTest::keyClick(Width, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(ReceivedExactly(3));
  EXPECT_EQ(Desktop.Received()[2].Action, saFreehand);
  EXPECT_EQ(Window.Scene().ActionCount(), 3U);
}

TEST_F(DrawClient, ClearIsSentOnlyOnceConfirmed) {
  for (const auto Answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
    Desktop.ClearReceived();
    QTimer Answerer; // the question is modal: answer it from inside its event loop
    QObject::connect(&Answerer, &QTimer::timeout, [&] {
      if (auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        Box->button(Answer)->click();
    });
    Answerer.start(20);
    Window.Tools()->ClearAction()->trigger();
    Answerer.stop();
    ASSERT_TRUE(ReceivedExactly(Answer == QMessageBox::Yes ? 1 : 0));
  }
  EXPECT_EQ(Desktop.Received()[0].Action, saClear);
}

TEST_F(DrawClient, DisconnectUnpairsTheDesktop) {
  Window.Disconnect();
  EXPECT_FALSE(Window.IsConnected());
  EXPECT_TRUE(WaitUntil([&] { return Desktop.Unpairs == 1; }));
  Window.Tools()->BackgroundColorAction(1)->trigger(); // nothing to send to any more
  EXPECT_TRUE(ReceivedExactly(0));
}

TEST_F(DrawClient, ARefusedChangeIsShownInWords) {
  Desktop.KeepAtMost(0); // as a desktop whose drawing is full
  Window.Tools()->BackgroundColorAction(1)->trigger();
  EXPECT_TRUE(ReceivedExactly(0));
  EXPECT_EQ(Window.StatusText().toStdString(),
            "The desktop refused a change: the desktop's drawing is full: clear it or undo first");
  EXPECT_TRUE(Window.IsConnected());
}

TEST_F(DrawClient, ReconnectSendsOnlyWhatTheDesktopDidNotHandle) {
  Desktop.DropConnectionsAt(2); // the second change is applied and its answer lost
  Window.Tools()->BackgroundColorAction(3)->trigger();
  Window.Tools()->BackgroundColorAction(1)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !Window.IsConnected(); }));
  Window.Tools()->BackgroundColorAction(6)->trigger(); // chosen while the link is down
  // As a user would, once more if the desktop was not listening again yet.
  ASSERT_TRUE(WaitUntil([&] {
    Window.Reconnect();
    return Window.IsConnected();
  })) << Window.StatusText().toStdString();
  ASSERT_TRUE(ReceivedExactly(3));
  const auto Received = Desktop.Received();
  for (const auto &Action : Received)
    EXPECT_EQ(Action.Action, saBackColor);
  EXPECT_EQ(static_cast<std::uint32_t>(Received[2].Data), TToolPanel::Backgrounds()[6].Color);
}

// A desktop that asks for its code: the client asks the user in a dialog, says when the code
// was wrong and asks again; the right one connects and the drawing goes out. A device that
// cannot keep the desktop's secret is still admitted for the run, and says so first.
TEST(DrawClientAdmission, TheCodeIsAskedForAndAWrongOneLetsTheUserTryAgain) {
  QTemporaryDir Dir;
  QFile Blocker(Dir.filePath("blocker")); // a file where the folder should be: even root cannot write there
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  const QString Unwritable = Dir.filePath("blocker/config");
  const struct {
    const char *What;
    QString ConfigHome;
    QString Said; ///< before the prompt, when the secret cannot be kept
  } Cases[] = {
      {"kept", Dir.filePath("config"), ""},
      {"not kept", Unwritable,
       "This device cannot keep this desktop's secret in " + Unwritable + "/tolvane/admission.json: Not a directory: "
       "the code admits it until this window closes.\n\n"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    TTestDesktop Desktop("Lounge");
    Desktop.RequireCode("246810");
    const auto Made = [&] { // the window's link reads its keyring as it is made
      const TScopedEnvironment Config{{"XDG_CONFIG_HOME", Case.ConfigHome.toLocal8Bit()}};
      return std::make_unique<TClientWindow>(Desktop.Discovery());
    }();
    TClientWindow &Window = *Made;
    Window.show();
    ASSERT_TRUE(WaitUntil([&] { return Window.DesktopList()->count() == 1 && !Window.LearningNames(); }));
    std::vector<QString> Prompts;
    const QStringList Answers{"111111", "246810"};
    QTimer Answerer; // the dialogs are modal: answer them from inside their event loop
    QObject::connect(&Answerer, &QTimer::timeout, [&] {
      auto *Dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
      if (Dialog == nullptr || Prompts.size() >= static_cast<std::size_t>(Answers.size()))
        return;
      Prompts.push_back(Dialog->labelText());
      Dialog->setTextValue(Answers[static_cast<int>(Prompts.size()) - 1]);
      Dialog->accept();
    });
    Answerer.start(20);
    Window.ConnectToListed(0);
    Answerer.stop();
    ASSERT_EQ(Prompts.size(), 2U);
    EXPECT_EQ(Prompts[0].toStdString(), (Case.Said + "Lounge asks for the code shown on its screen:").toStdString());
    EXPECT_EQ(Prompts[1].toStdString(),
              (Case.Said + "That code was wrong (4 tries left). Enter the code shown on Lounge's screen:").toStdString());
    ASSERT_TRUE(Window.IsConnected());
    Window.Tools()->BackgroundColorAction(2)->trigger();
    EXPECT_TRUE(WaitUntil([&] { return Desktop.Received().size() == 1; }));
  }
}

// Two desktops: a Connect while the client is still asking them for their names is obeyed.
TEST(DrawClientNames, AConnectWhileNamesAreLearntIsNotDropped) {
  TTestDesktop First{"Attic"};
  TTestDesktop Second{"Cellar"};
  First.KeepNameToItself(); // the client waits for its name a while
  auto Discovery = First.Discovery();
  Discovery.Targets.push_back(Second.Discovery().Targets.front());
  TClientWindow Window{Discovery};
  Window.show();
  ASSERT_TRUE(WaitUntil([&] { return Window.DesktopList()->count() == 2 && Window.LearningNames(); }));
  // Listed in the order the replies came: the second desktop is found by its port.
  const int Index = Window.DesktopList()->findText(":" + QString::number(Second.TcpPort()), Qt::MatchContains);
  ASSERT_GE(Index, 0);
  Window.ConnectToListed(Index);
  ASSERT_TRUE(Window.IsConnected()) << Window.StatusText().toStdString();
  EXPECT_FALSE(Window.LearningNames());
  Window.Tools()->BackgroundColorAction(2)->trigger();
  EXPECT_TRUE(WaitUntil([&] { return Second.Received().size() == 1; }));
  EXPECT_TRUE(First.Received().empty());
}

// Two desktops on the list and an address typed in the box: Connect goes to what the user
// chose last. A desktop picked from the list after an address was typed wins over it (the box
// is emptied); an address typed after a pick wins over the pick.
TEST(DrawClientChoice, ConnectGoesToWhatWasChosenLast) {
  const struct {
    const char *What;
    bool TypedFirst; // the address is typed before the pick, else after it
    bool ToAttic;    // the desktop that must get the drawing: Attic (typed) or Cellar (picked)
  } cCases[] = {
      {"an address typed, then a desktop picked from the list", true, false},
      {"a desktop picked from the list, then an address typed", false, true},
  };
  for (const auto &Case : cCases) {
    SCOPED_TRACE(Case.What);
    TTestDesktop Attic{"Attic"};
    TTestDesktop Cellar{"Cellar"};
    auto Discovery = Attic.Discovery();
    Discovery.Targets.push_back(Cellar.Discovery().Targets.front());
    TClientWindow Window{Discovery};
    Window.show();
    ASSERT_TRUE(WaitUntil([&] { return Window.DesktopList()->count() == 2 && !Window.LearningNames(); }));
    QComboBox *List = Window.DesktopList();
    auto *Address = Window.findChild<QLineEdit *>();
    ASSERT_NE(Address, nullptr);
    const auto Type = [&] { QTest::keyClicks(Address, QStringLiteral("127.0.0.1:%1").arg(Attic.DiscoveryPort())); };
    // Picked as a person does, with the keys: from the other entry onto Cellar's.
    const auto Pick = [&] {
      const int CellarAt = List->findText(QStringLiteral("Cellar"), Qt::MatchStartsWith);
      ASSERT_GE(CellarAt, 0);
      List->setCurrentIndex(1 - CellarAt);
      QTest::keyClick(List, CellarAt == 1 ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_EQ(List->currentIndex(), CellarAt);
    };
    if (Case.TypedFirst) {
      Type();
      Pick();
    } else {
      Pick();
      Type();
    }
    QPushButton *Connect = ConnectButton(Window);
    ASSERT_NE(Connect, nullptr);
    Connect->click();
    ASSERT_TRUE(WaitUntil([&] { return Window.IsConnected(); })) << Window.StatusText().toStdString();
    Window.Tools()->BackgroundColorAction(2)->trigger();
    TTestDesktop &Chosen = Case.ToAttic ? Attic : Cellar;
    TTestDesktop &Other = Case.ToAttic ? Cellar : Attic;
    EXPECT_TRUE(WaitUntil([&] { return Chosen.Received().size() == 1; })) << Window.StatusText().toStdString();
    EXPECT_TRUE(Other.Received().empty());
  }
}

// A flood on a desktop's discovery port can starve its replies while its TCP port still
// takes sessions: an address typed in the box reaches it there, by the name it announces, and
// the drawing arrives; where nothing listens either, the status line says no desktop answered.
TEST(DrawClientAddress, AnAddressWhoseDiscoveryIsSilentIsReachedOverTcp) {
  using namespace std::chrono_literals;
  TTestDesktop Desktop{"Attic"};
  const TDeafDiscovery Deaf;
  const TDiscoveryOptions Discovery{
      .Broadcast = false, .BroadcastPort = Deaf.Port(), .Targets = {{"127.0.0.1", Deaf.Port()}}, .Timeout = 300ms};
  TClientWindow Window{Discovery};
  Window.show();
  ASSERT_TRUE(WaitUntil([&] { return Window.StatusText().startsWith("No desktop found"); }))
      << Window.StatusText().toStdString();
  const QString Typed = QStringLiteral("127.0.0.1:%1").arg(Deaf.Port());
  const struct {
    const char *What;
    std::uint16_t TcpPort;
    QString Status;
  } Cases[] = {
      {"nothing listens at its TCP port", UnusedTcpPort(), "No desktop answered at " + Typed},
      {"the desktop listens there", Desktop.TcpPort(), "Connected to Attic"},
  };
  auto *Address = Window.findChild<QLineEdit *>();
  ASSERT_NE(Address, nullptr);
  QPushButton *Connect = ConnectButton(Window);
  ASSERT_NE(Connect, nullptr);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Window.SetTcpPort(Case.TcpPort);
    Address->clear();
    QTest::keyClicks(Address, Typed);
    Connect->click();
    EXPECT_TRUE(WaitUntil([&] { return Window.StatusText() == Case.Status; })) << Window.StatusText().toStdString();
  }
  ASSERT_TRUE(Window.IsConnected());
  EXPECT_TRUE(Deaf.Probed()) << "discovery was not tried first";
  DrawLine(Window.Surface(), {10, 10}, {60, 40});
  ASSERT_TRUE(WaitUntil([&] { return Desktop.Received().size() == 3; }));
  EXPECT_EQ(Desktop.Received()[2].Action, saFreehand);
}

// A desktop started after the client: the list finds it by itself, by its name, and the
// status line says so; no click on Refresh.
TEST(DrawClientDiscovery, ADesktopStartedLaterIsListedWithoutARefresh) {
  using namespace std::chrono_literals;
  TTestDesktop Desktop{"Lounge"};
  const TDiscoveryOptions Discovery = Desktop.Discovery(); // its ports, while it has them
  Desktop.SetListening(false);                             // not started yet
  TClientWindow Window{Discovery};
  Window.SetRefreshInterval(300ms);
  Window.show();
  ASSERT_TRUE(WaitUntil([&] { return Window.StatusText().startsWith("No desktop found"); }))
      << Window.StatusText().toStdString();
  Desktop.SetListening(true);
  ASSERT_TRUE(WaitUntil([&] { return Window.DesktopList()->count() == 1 && !Window.LearningNames(); }, 10s))
      << Window.StatusText().toStdString();
  EXPECT_TRUE(Window.DesktopList()->currentText().startsWith("Lounge (127.0.0.1:"))
      << Window.DesktopList()->currentText().toStdString();
  EXPECT_EQ(Window.StatusText().toStdString(), "1 desktop found");
  Window.ConnectToListed(0);
  EXPECT_TRUE(Window.IsConnected()) << Window.StatusText().toStdString();
}

} // namespace
