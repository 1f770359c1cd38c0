// SPDX-License-Identifier: GPL-3.0-or-later
// What a user draws on tolvane-draw is what the desktop shows: the real desktop window and one
// or two real client windows, offscreen, linked over loopback. Each sequence of strokes, pens,
// undos, redos, clears and backgrounds is compared by picture with tolvane-render of the
// actions the desktop should hold; a circle stays a circle across aspects; a saved board
// opens to the same picture.
#include "ClientWindow.h"
#include "DrawingSurface.h"
#include "EventWait.h"
#include "PenInput.h"
#include "PatientDiscovery.h"
#include "ScopedEnvironment.h"
#include "Letterbox.h"
#include "ToolPanel.h"
#include "ToolProcess.h"
#include "UiTestSupport.h"

#include "BoardFile.h"
#include "LiveInk.h"
#include "board/BoardView.h"
#include "SurfaceAnnouncer.h"
#include "formMain.h"
#include "ink/InkProgress.h"
#include "recording/Recording.h"
#include "ui/Viewport3D.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {

using enum TSceneActionType;

void SendMouse(QWidget *Widget, QEvent::Type Type, QPointF Position, Qt::MouseButtons Buttons) {
  QMouseEvent Event(Type, Position, Widget->mapToGlobal(Position), Qt::LeftButton, Buttons, Qt::NoModifier);
  QApplication::sendEvent(Widget, &Event);
}

/// Draws through the surface's mouse events along points given as fractions of its size.
void DrawFractions(TDrawingSurface *Surface, const std::vector<TPointF> &Points) {
  const auto At = [&](const TPointF &Point) {
    return QPointF(Point.X * Surface->width(), Point.Y * Surface->height());
  };
  SendMouse(Surface, QEvent::MouseButtonPress, At(Points.front()), Qt::LeftButton);
  for (std::size_t Index = 1; Index < Points.size(); ++Index)
    SendMouse(Surface, QEvent::MouseMove, At(Points[Index]), Qt::LeftButton);
  SendMouse(Surface, QEvent::MouseButtonRelease, At(Points.back()), Qt::NoButton);
}

/// Pixels whose colour differs from the other image's in any channel by more than a little
/// (antialiased edges may differ by a step or two).
int DifferingPixels(const QImage &A, const QImage &B) {
  if (A.size() != B.size())
    return A.width() * A.height();
  const QImage X = A.convertToFormat(QImage::Format_ARGB32);
  const QImage Y = B.convertToFormat(QImage::Format_ARGB32);
  int Count = 0;
  for (int Row = 0; Row < X.height(); ++Row)
    for (int Column = 0; Column < X.width(); ++Column) {
      const QRgb P = X.pixel(Column, Row);
      const QRgb Q = Y.pixel(Column, Row);
      if (std::abs(qRed(P) - qRed(Q)) > 24 || std::abs(qGreen(P) - qGreen(Q)) > 24 || std::abs(qBlue(P) - qBlue(Q)) > 24)
        ++Count;
    }
  return Count;
}

class Board : public ::testing::Test {
protected:
  void SetUp() override {
    // An open board: these cases are about what is drawn, not who may draw.
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false});
    ShowAndWait(*Form);
  }

  TDiscoveryOptions Discovery() const {
    TDiscoveryOptions Options;
    Options.Broadcast = false;
    Options.Targets = {{"127.0.0.1", Form->TetheringManager().DiscoveryPort()}};
    Options.Timeout = std::chrono::milliseconds(300);
    return Options;
  }

  /// A client window of that size, connected, that has heard the desktop's surface.
  TClientWindow &AddClient(QSize Size = {900, 640}) {
    auto &Window = *Clients.emplace_back(std::make_unique<TClientWindow>(Discovery()));
    Window.resize(Size);
    ShowAndWait(Window);
    EXPECT_TRUE(WaitUntil([&] { return Window.DesktopList()->count() == 1 && !Window.LearningNames(); }));
    Window.ConnectToListed(0);
    EXPECT_TRUE(Window.IsConnected()) << Window.StatusText().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Window.Letterbox()->Aspect().has_value(); }));
    Settle();
    // Painted once, so the pen normalizes against the surface.
    EXPECT_TRUE(WaitUntil([&] { return Window.Scene().WidthAdjustment() > 0; }));
    return Window;
  }

  /// The desktop's surface as the presenter sees it.
  // An open board on Settings, journalled at Journal (none when empty).
  void StartDesktop(const TTetheringSettings &Settings, const QString &Journal = {}, bool Restore = false) {
    Form = std::make_unique<TfrmMain>(Settings, TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {},
                                                              .JournalPath = Journal, .Restore = Restore});
    ShowAndWait(*Form);
  }

  // The desktop ends and Client notices; Meanwhile runs; a desktop starts again on the same
  // ports, as the program does.
  void StartDesktopAgain(TClientWindow &Client, const std::function<void()> &Meanwhile = {}, const QString &Journal = {},
                         bool Restore = false) {
    auto Settings = TTetheringSettings::Loopback();
    Settings.DiscoveryPort = Form->TetheringManager().DiscoveryPort();
    Settings.TcpPort = Form->TetheringManager().TcpPort();
    Form.reset();
    ASSERT_TRUE(WaitUntil([&] { return !Client.IsConnected(); }));
    if (Meanwhile)
      Meanwhile();
    StartDesktop(Settings, Journal, Restore);
  }

  QImage DesktopPicture() {
    Settle();
    return GrabImage(Form->viewport());
  }

  /// Ends the desktop and the clients, with the threads of their links: tolvane-render is
  /// started only then, as a process forked from one without other threads.
  void CloseAll() {
    Clients.clear();
    Form.reset();
  }

  /// tolvane-render of Actions at Size, once CloseAll ran.
  QImage Rendered(const std::vector<TSceneAction> &Actions, QSize Size) {
    const QString Recording = WriteTestFile(Dir, "expected.rec", EncodeRecording(Actions));
    const QString Out = Dir.filePath("expected.png");
    const auto Result = RunTool(TOLVANE_RENDER, {Recording, "--size", QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height()), "-o", Out});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    return QImage(Out);
  }

  /// Pixels in which the client's surface differs from the desktop's board drawn at its size.
  int ClientDiffersFromBoard(TClientWindow &Client) {
    Settle();
    const QImage Shown = GrabImage(*Client.Surface());
    const QString Path = Dir.filePath("board-at-client.png");
    if (SaveBoard(Form->Board()->Scene(), Client.Surface()->size(), Client.Surface()->devicePixelRatioF(), Path))
      return Shown.width() * Shown.height();
    return DifferingPixels(Shown, QImage(Path));
  }

  /// Whether the client shows the desktop's board within antialiasing, waiting a while for it.
  bool ClientShowsBoard(TClientWindow &Client) {
    const auto Within = [&] {
      const QSize Size = Client.Surface()->size();
      return ClientDiffersFromBoard(Client) <= Size.width() * Size.height() / 2000;
    };
    return WaitUntil(Within) || Within();
  }

  /// Another device on the LAN: a plain link, connected (with Code where the desktop asks).
  std::unique_ptr<TDesktopLink> AddLink(const std::string &Name, const std::string &Code = {}) {
    auto Link = std::make_unique<TDesktopLink>(Name, Dir.filePath(QString::fromStdString(Name) + ".json"));
    const auto Desktops = DiscoverPatiently(*Link, Discovery());
    EXPECT_EQ(Desktops.size(), 1U);
    if (!Desktops.empty()) {
      EXPECT_EQ(Link->Connect(Desktops.front(), Code), TConnectResult::crConnected);
    }
    return Link;
  }

  static void AnswerClear(TClientWindow &Window) {
    QTimer Answerer; // the question is modal: answer it from inside its event loop
    QObject::connect(&Answerer, &QTimer::timeout, [] {
      if (auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        Box->button(QMessageBox::Yes)->click();
    });
    Answerer.start(20);
    Window.Tools()->ClearAction()->trigger();
  }

  QTemporaryDir Dir;
  std::unique_ptr<TfrmMain> Form;
  std::vector<std::unique_ptr<TClientWindow>> Clients;
};

enum class TOp { Draw, Colour, Width, Undo, Redo, Clear, Background };

struct TStep {
  int Client;
  TOp Op;
  int Arg = 0; // a line for Draw, a swatch for Colour and Background, a width for Width
};

// Lines apart from each other, so a stroke in the wrong place, colour or width shows.
const std::vector<std::vector<TPointF>> cLines{
    {{0.1F, 0.2F}, {0.5F, 0.25F}, {0.9F, 0.2F}},
    {{0.1F, 0.5F}, {0.9F, 0.5F}},
    {{0.2F, 0.8F}, {0.5F, 0.6F}, {0.8F, 0.8F}},
    {{0.3F, 0.1F}, {0.3F, 0.9F}},
};

/// What the desktop must hold after the steps: each client's strokes in their own pens,
/// undone by their own client only, and redone at the end.
class TExpected {
public:
  /// Drawn: the points the client kept for a Draw step (it smooths what it is given).
  void Apply(const TStep &Step, const std::vector<TPointF> &Drawn = {}) {
    auto &Client = fClients[Step.Client];
    switch (Step.Op) {
    case TOp::Colour:
      Client.Color = TToolPanel::Palette()[static_cast<std::size_t>(Step.Arg)].Color;
      break;
    case TOp::Width:
      Client.Width = Step.Arg;
      break;
    case TOp::Draw: {
      const auto &Line = Drawn.empty() ? cLines[static_cast<std::size_t>(Step.Arg)] : Drawn;
      std::vector<TSceneAction> Group{{saStrokeColor, Client.Color, {}, 0},
                                      {saPenWidth, static_cast<std::uint64_t>(Client.Width), {}, 0},
                                      {saFreehand, 0, Line, static_cast<std::uint32_t>(Line.size())}};
      fBoard.push_back({Step.Client, Group});
      Client.Own.push_back(std::move(Group));
      Client.Undone.clear();
      break;
    }
    case TOp::Undo: {
      if (Client.Own.empty())
        break;
      Client.Undone.push_back(Client.Own.back());
      Client.Own.pop_back();
      for (auto It = fBoard.rbegin(); It != fBoard.rend(); ++It)
        if (It->first == Step.Client) {
          fBoard.erase(std::next(It).base());
          break;
        }
      break;
    }
    case TOp::Redo:
      if (Client.Undone.empty())
        break;
      fBoard.push_back({Step.Client, Client.Undone.back()});
      Client.Own.push_back(Client.Undone.back());
      Client.Undone.pop_back();
      break;
    case TOp::Clear:
      fBoard.clear();
      fBack = TAlphaColors::Green;
      Client.Own.clear();
      Client.Undone.clear();
      break;
    case TOp::Background:
      fBack = TToolPanel::Backgrounds()[static_cast<std::size_t>(Step.Arg)].Color;
      break;
    }
  }

  [[nodiscard]] std::vector<TSceneAction> Actions() const {
    std::vector<TSceneAction> Actions{{saBackColor, fBack, {}, 0}};
    for (const auto &[Owner, Group] : fBoard)
      Actions.insert(Actions.end(), Group.begin(), Group.end());
    return Actions;
  }

private:
  struct TClient {
    TAlphaColor Color = TToolPanel::Palette().front().Color;
    int Width = 3;
    std::vector<std::vector<TSceneAction>> Own, Undone;
  };
  std::map<int, TClient> fClients;
  std::vector<std::pair<int, std::vector<TSceneAction>>> fBoard;
  TAlphaColor fBack = TAlphaColors::Green;
};

TEST_F(Board, WhatEachClientDrawsIsWhatTheDesktopShows) {
  using enum TOp;
  const struct {
    const char *Name;
    int ClientCount;
    std::vector<TStep> Steps;
  } Cases[] = {
      {"one client: colour and width, then a stroke", 1, {{0, Colour, 2}, {0, Width, 9}, {0, Draw, 0}}},
      {"a colour picked after a stroke is not undone; the stroke is", 1,
       {{0, Colour, 2}, {0, Width, 9}, {0, Draw, 0}, {0, Colour, 6}, {0, Undo}, {0, Draw, 1}}},
      {"undo then redo brings the stroke back in its own pen", 1,
       {{0, Colour, 3}, {0, Width, 12}, {0, Draw, 0}, {0, Colour, 6}, {0, Width, 4}, {0, Draw, 1}, {0, Undo}, {0, Undo},
        {0, Redo}, {0, Draw, 2}}},
      {"after a clear the next stroke keeps the client's pen", 1,
       {{0, Colour, 2}, {0, Width, 12}, {0, Draw, 0}, {0, Clear}, {0, Draw, 1}}},
      {"a background, then strokes", 1, {{0, Background, 7}, {0, Colour, 1}, {0, Width, 10}, {0, Draw, 3}}},
      {"two clients: another client's colour in between", 2,
       {{0, Colour, 2}, {0, Width, 10}, {1, Colour, 6}, {1, Width, 4}, {1, Draw, 1}, {0, Draw, 0}, {1, Draw, 2}}},
      {"two clients: one's undo leaves the other's work", 2,
       {{0, Colour, 2}, {0, Width, 10}, {0, Draw, 0}, {1, Colour, 6}, {1, Width, 6}, {1, Draw, 1}, {0, Undo}, {0, Draw, 3}}},
      {"two clients: undo of a stroke drawn before the other's, and redo", 2,
       {{0, Colour, 7}, {0, Width, 8}, {0, Draw, 0}, {1, Colour, 3}, {1, Width, 12}, {1, Draw, 2}, {0, Undo}, {1, Draw, 1},
        {0, Redo}}},
      {"two clients: a clear by one, then both draw", 2,
       {{0, Colour, 2}, {0, Width, 10}, {0, Draw, 0}, {1, Colour, 6}, {1, Draw, 1}, {1, Clear}, {0, Draw, 2}, {1, Draw, 3},
        {0, Undo}}},
  };
  struct TShown {
    const char *Name;
    QImage Picture;
    std::vector<TSceneAction> Expected;
  };
  std::vector<TShown> Shown;
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Clients.clear();
    Form->OpenBoard(WriteTestFile(Dir, "empty.rec", {})); // an empty board for each case
    for (int Index = 0; Index < Case.ClientCount; ++Index)
      AddClient();
    TExpected Expected;
    for (const auto &Step : Case.Steps) {
      TClientWindow &Client = *Clients[static_cast<std::size_t>(Step.Client)];
      switch (Step.Op) {
      case Draw:
        DrawFractions(Client.Surface(), cLines[static_cast<std::size_t>(Step.Arg)]);
        break;
      case Colour:
        Client.Tools()->StrokeColorAction(static_cast<std::size_t>(Step.Arg))->trigger();
        break;
      case Width:
        Client.Tools()->PenWidth()->setValue(Step.Arg);
        break;
      case Undo:
        Client.Undo();
        break;
      case Redo:
        Client.Redo();
        break;
      case Clear:
        AnswerClear(Client);
        break;
      case Background:
        Client.Tools()->BackgroundColorAction(static_cast<std::size_t>(Step.Arg))->trigger();
        break;
      }
      Expected.Apply(Step, Step.Op == Draw ? Client.OwnDrawing().Actions().back().Points : std::vector<TPointF>{});
    }
    Shown.push_back({Case.Name, DesktopPicture(), Expected.Actions()});
  }
  const QSize Size = Form->SurfaceSize();
  CloseAll();
  for (const auto &[Name, Picture, Actions] : Shown) {
    SCOPED_TRACE(Name);
    const int Differing = DifferingPixels(Picture, Rendered(Actions, Size));
    EXPECT_LE(Differing, Picture.width() * Picture.height() / 2000) << Differing << " pixels differ";
    if (HasFailure()) {
      Picture.save(Dir.filePath("shown.png"));
      Dir.setAutoRemove(false);
      ADD_FAILURE() << "pictures kept in " << Dir.path().toStdString();
      return;
    }
  }
}

// The bounding box of what is not the background colour.
QRect DrawnBox(const QImage &Image, QRgb Background) {
  QRect Box;
  const QImage Pixels = Image.convertToFormat(QImage::Format_ARGB32);
  for (int Row = 0; Row < Pixels.height(); ++Row)
    for (int Column = 0; Column < Pixels.width(); ++Column)
      if (Pixels.pixel(Column, Row) != Background)
        Box |= QRect(Column, Row, 1, 1);
  return Box;
}

TEST_F(Board, ACircleDrawnOnAClientOfAnotherAspectIsACircleOnTheDesktop) {
  for (const QSize ClientSize : {QSize(900, 360), QSize(420, 700)}) {
    SCOPED_TRACE(testing::Message() << ClientSize.width() << "x" << ClientSize.height());
    Clients.clear();
    Form->OpenBoard(WriteTestFile(Dir, "empty.rec", {}));
    TClientWindow &Client = AddClient(ClientSize);
    TDrawingSurface *Surface = Client.Surface();
    // The surface is letterboxed to the desktop's aspect, whatever the window's.
    const QSize Desk = Form->SurfaceSize();
    EXPECT_NEAR(static_cast<double>(Surface->width()) / Surface->height(), static_cast<double>(Desk.width()) / Desk.height(), 0.01);
    Client.Tools()->StrokeColorAction(1)->trigger(); // black on green
    Client.Tools()->PenWidth()->setValue(4);
    const double Radius = 0.4 * std::min(Surface->width(), Surface->height());
    std::vector<TPointF> Circle;
    for (int Step = 0; Step <= 90; ++Step) {
      const double Angle = 2 * std::numbers::pi * Step / 90;
      Circle.push_back({static_cast<float>((Surface->width() / 2.0 + Radius * std::cos(Angle)) / Surface->width()),
                        static_cast<float>((Surface->height() / 2.0 + Radius * std::sin(Angle)) / Surface->height())});
    }
    DrawFractions(Surface, Circle);
    const QRect Box = DrawnBox(DesktopPicture(), QColor::fromRgba(TAlphaColors::Green).rgba());
    ASSERT_FALSE(Box.isEmpty());
    EXPECT_LE(std::abs(Box.width() - Box.height()), 0.02 * std::max(Box.width(), Box.height()))
        << Box.width() << "x" << Box.height();
  }
}

// A pen's stroke reaches a desktop that draws widths as the client drew it, thin then thick.
TEST_F(Board, APensStrokeArrivesWithItsWidths) {
  TClientWindow &Client = AddClient();
  Client.Tools()->PenWidth()->setValue(16);
  TDrawingSurface *Surface = Client.Surface();
  SendTablet(Surface, QEvent::TabletPress, {100, 300}, 0.05);
  for (int Step = 1; Step <= 30; ++Step)
    SendTablet(Surface, QEvent::TabletMove, {100.0 + 20 * Step, 300}, 0.05 + 0.95 * Step / 30);
  SendTablet(Surface, QEvent::TabletRelease, {700, 300}, 1.0);
  ASSERT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 3; }));
  const TSceneAction &Kept = Form->Scene()->Actions().back();
  EXPECT_EQ(Kept.Widths, Client.OwnDrawing().Actions().back().Widths);
  ASSERT_FALSE(Kept.Widths.empty());
  EXPECT_LT(Kept.Widths.front(), 0.25F);
  EXPECT_EQ(Kept.Widths.back(), 1.0F);
  const QImage Shown = DesktopPicture();
  const QSize Size = Form->SurfaceSize();
  const auto Actions = Form->Scene()->Snapshot();
  CloseAll();
  EXPECT_LE(DifferingPixels(Shown, Rendered(Actions, Size)), Shown.width() * Shown.height() / 2000);
}

// A client that drew before it connected brings its strokes along, on top of the board as it
// is, and they are its own to undo.
TEST_F(Board, AClientJoiningWithADrawingAddsItAndWipesNothing) {
  TClientWindow &First = AddClient();
  First.Tools()->StrokeColorAction(2)->trigger();
  First.Tools()->PenWidth()->setValue(10);
  DrawFractions(First.Surface(), cLines[0]);
  const std::vector<TPointF> FirstLine = First.OwnDrawing().Actions().back().Points;
  const QImage FirstOnly = DesktopPicture();

  auto &Late = *Clients.emplace_back(std::make_unique<TClientWindow>(Discovery()));
  ShowAndWait(Late);
  ASSERT_TRUE(WaitUntil([&] { return Late.Scene().WidthAdjustment() > 0; }));
  Late.Tools()->StrokeColorAction(6)->trigger();
  Late.Tools()->PenWidth()->setValue(8);
  DrawFractions(Late.Surface(), cLines[1]);
  const std::vector<TPointF> LateLine = Late.OwnDrawing().Actions().back().Points;
  ASSERT_TRUE(WaitUntil([&] { return Late.DesktopList()->count() == 1 && !Late.LearningNames(); }));
  Late.ConnectToListed(0);
  ASSERT_TRUE(Late.IsConnected());
  // Its drawing goes once the desktop told it the board, whose strokes it needs not send.
  ASSERT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 6; })) << Form->Scene()->ActionCount();

  TExpected Expected;
  for (const TStep &Step : std::vector<TStep>{{0, TOp::Colour, 2}, {0, TOp::Width, 10}, {1, TOp::Colour, 6}, {1, TOp::Width, 8}})
    Expected.Apply(Step);
  Expected.Apply({0, TOp::Draw, 0}, FirstLine);
  Expected.Apply({1, TOp::Draw, 1}, LateLine);
  const QImage Both = DesktopPicture();
  Late.Undo();
  EXPECT_EQ(DifferingPixels(DesktopPicture(), FirstOnly), 0);
  const QSize Size = Form->SurfaceSize();
  CloseAll();
  EXPECT_LE(DifferingPixels(Both, Rendered(Expected.Actions(), Size)), Both.width() * Both.height() / 2000);
}

// "Undo my last stroke" from a device with none on the board is refused, and nobody else's
// stroke goes instead.
TEST_F(Board, AnUndoFromADeviceWithNoStrokeIsRefusedAndTakesNothing) {
  TClientWindow &Drawer = AddClient();
  Drawer.Tools()->PenWidth()->setValue(10);
  DrawFractions(Drawer.Surface(), cLines[1]);
  const QImage Drawn = DesktopPicture();
  TDesktopLink Link("undoer");
  const auto Desktops = DiscoverPatiently(Link, Discovery());
  ASSERT_EQ(Desktops.size(), 1U);
  ASSERT_EQ(Link.Connect(Desktops.front()), TConnectResult::crConnected);
  const TSendResult Result = Link.SendUndoStroke();
  EXPECT_EQ(Result.Outcome, TSendOutcome::soAnswered);
  EXPECT_EQ(Result.Status, TResourceStatus::rsNotAllowed);
  EXPECT_EQ(DifferingPixels(DesktopPicture(), Drawn), 0);
}

TEST_F(Board, TheClientFollowsTheDesktopsSurfaceWhenItChanges) {
  TClientWindow &Client = AddClient();
  Form->resize(1000, 400);
  const auto Aspect = [&] { return static_cast<double>(Form->SurfaceSize().width()) / Form->SurfaceSize().height(); };
  EXPECT_TRUE(WaitUntil([&] { return std::abs(Client.Letterbox()->Aspect().value_or(0) - Aspect()) < 1e-3; }));
  Settle();
  EXPECT_NEAR(static_cast<double>(Client.Surface()->width()) / Client.Surface()->height(), Aspect(), 0.01);
}

TEST_F(Board, ASavedBoardOpensToTheSamePictureReadyForMoreDrawing) {
  TClientWindow &Client = AddClient();
  Client.Tools()->BackgroundColorAction(4)->trigger();
  Client.Tools()->StrokeColorAction(2)->trigger();
  Client.Tools()->PenWidth()->setValue(9);
  DrawFractions(Client.Surface(), cLines[0]);
  DrawFractions(Client.Surface(), cLines[3]);
  const QImage Before = DesktopPicture();
  const QString Png = Dir.filePath("board.png");
  ASSERT_EQ(Form->SaveBoardTo(Png), std::nullopt);
  EXPECT_LE(DifferingPixels(QImage(Png), Before), Before.width() * Before.height() / 2000) << "the PNG is the picture";
  // The client's Save… writes the same, at the desktop's size.
  const QString ClientPng = Dir.filePath("client.png");
  ASSERT_EQ(Client.SaveTo(ClientPng), std::nullopt);
  EXPECT_LE(DifferingPixels(QImage(ClientPng), Before), Before.width() * Before.height() / 2000);
  EXPECT_TRUE(QFileInfo::exists(Dir.filePath("client.rec")));
  EXPECT_TRUE(Client.SaveTo(Dir.filePath("no/such/folder/x.png")).has_value());

  // A bad file says why and changes nothing.
  const QString Cut = WriteTestFile(Dir, "cut.rec", {1, 0, 0, 0, 0, 0});
  const auto Error = Form->OpenBoard(Cut);
  ASSERT_TRUE(Error.has_value());
  EXPECT_NE(Error->indexOf("action 0 at byte offset 0"), -1) << Error->toStdString();
  EXPECT_TRUE(Form->OpenBoard(Dir.filePath("missing.rec")).has_value());
  EXPECT_EQ(DifferingPixels(DesktopPicture(), Before), 0);

  Clients.clear();
  Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false});
  ShowAndWait(*Form);
  for (const QString &Path : {Png, RecordingPathFor(Png)}) {
    SCOPED_TRACE(Path.toStdString());
    ASSERT_EQ(Form->OpenBoard(Path), std::nullopt);
    EXPECT_EQ(DifferingPixels(DesktopPicture(), Before), 0);
  }
  // More drawing goes on top, and a client's undo takes only its own.
  TClientWindow &Next = AddClient();
  Next.Tools()->StrokeColorAction(6)->trigger();
  DrawFractions(Next.Surface(), cLines[1]);
  EXPECT_GT(DifferingPixels(DesktopPicture(), Before), 0);
  Next.Undo();
  EXPECT_EQ(DifferingPixels(DesktopPicture(), Before), 0);
}

// tolvane-draw shows the board as the desktop does, whoever changed it: another device's
// strokes, background, undo and clear, an opened board, and its own strokes over them; its
// Undo is there while a stroke of its own is on the board.
TEST_F(Board, TheClientShowsTheBoardAsTheDesktopDoesWhoeverChangesIt) {
  TClientWindow &Client = AddClient();
  ASSERT_TRUE(WaitUntil([&] { return Client.ShowsBoard(); }));
  const auto Other = AddLink("other");
  const auto Send = [&](const TSceneAction &Action) { EXPECT_TRUE(Other->Send(Action).Applied()); };
  const std::vector<TSceneAction> Opened{{saBackColor, 0xFF1E88E5, {}, 0},
                                         {saStrokeColor, 0xFFFFFFFF, {}, 0},
                                         {saPenWidth, 12, {}, 0},
                                         {saFreehand, 0, cLines[2], static_cast<std::uint32_t>(cLines[2].size())}};
  const struct {
    const char *Name;
    std::function<void()> Step;
    bool Undo; ///< the client's Undo is enabled after it
  } Steps[] = {
      {"another device's stroke",
       [&] {
         Send({saStrokeColor, 0xFFE53935, {}, 0});
         Send({saPenWidth, 9, {}, 0});
         Send({saFreehand, 0, cLines[0], static_cast<std::uint32_t>(cLines[0].size())});
       },
       false},
      {"its background", [&] { Send({saBackColor, 0xFFFFF59D, {}, 0}); }, false},
      {"the client's own stroke over them", [&] { DrawFractions(Client.Surface(), cLines[1]); }, true},
      {"the other device's undo takes its own", [&] { EXPECT_TRUE(Other->SendUndoStroke().Applied()); }, true},
      {"another device's stroke on top", [&] { Send({saFreehand, 0, cLines[3], static_cast<std::uint32_t>(cLines[3].size())}); }, true},
      {"the client's undo takes its own from under it", [&] { Client.Undo(); }, false},
      {"the client's redo", [&] { Client.Redo(); }, true},
      {"an opened board", [&] { Form->Board()->Replace(Opened, true); }, false},
      {"the client's stroke on the opened board", [&] { DrawFractions(Client.Surface(), cLines[0]); }, true},
      {"another device's clear", [&] { Send({saClear, 0, {}, 0}); }, false},
  };
  for (const auto &Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Settle();
    const QImage Before = GrabImage(*Client.Surface());
    Step.Step();
    EXPECT_TRUE(ClientShowsBoard(Client)) << ClientDiffersFromBoard(Client) << " pixels differ";
    EXPECT_GT(DifferingPixels(Before, GrabImage(*Client.Surface())), 0) << "the client shows no change";
    EXPECT_EQ(Client.Tools()->UndoAction()->isEnabled(), Step.Undo);
  }
  // Save… writes what it shows.
  DrawFractions(Client.Surface(), cLines[2]);
  ASSERT_TRUE(ClientShowsBoard(Client));
  const QString Saved = Dir.filePath("client.png");
  ASSERT_EQ(Client.SaveTo(Saved), std::nullopt);
  const QImage Desktop = DesktopPicture();
  EXPECT_LE(DifferingPixels(QImage(Saved), Desktop), Desktop.width() * Desktop.height() / 2000);
}

// Another device's stroke shows on tolvane-draw while it is drawn, and gives way to the
// finished stroke.
TEST_F(Board, AnotherDevicesStrokeInProgressShowsOnTheClient) {
  TClientWindow &Client = AddClient();
  ASSERT_TRUE(WaitUntil([&] { return Client.ShowsBoard(); }));
  const auto Other = AddLink("other");
  Settle();
  const QImage Before = GrabImage(*Client.Surface());
  const TInkProgress Progress{.Stroke = 1, .First = 0, .Color = 0xFF000000, .Width = 8, .Points = cLines[0]};
  ASSERT_TRUE(Other->SendProgress(Progress).Applied());
  EXPECT_TRUE(WaitUntil([&] { return DifferingPixels(Before, GrabImage(*Client.Surface())) > 0; })) << "no ink shows";
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U);
  // Save… keeps the drawing, not another's stroke before it is one.
  const QString Saved = Dir.filePath("with-ink.png");
  ASSERT_EQ(Client.SaveTo(Saved), std::nullopt);
  const auto Recorded = LoadBoard(Saved);
  EXPECT_TRUE(std::none_of(Recorded.begin(), Recorded.end(), [](const TSceneAction &A) { return A.Action == saFreehand; }));

  for (const TSceneAction &Action : std::vector<TSceneAction>{{saStrokeColor, 0xFF000000, {}, 0},
                                                              {saPenWidth, 8, {}, 0},
                                                              {saFreehand, 0, cLines[0], static_cast<std::uint32_t>(cLines[0].size())}})
    ASSERT_TRUE(Other->Send(Action).Applied());
  EXPECT_TRUE(ClientShowsBoard(Client));
  EXPECT_TRUE(WaitUntil([&] { return Client.Scene().ActionCount() == Form->Scene()->ActionCount(); }))
      << "the ink stayed over the finished stroke";
}

// After the desktop started again, tolvane-draw reconnects, gives it its drawing again and
// shows the board as it now is, with another device's stroke; its strokes are its own to undo.
TEST_F(Board, AfterTheDesktopStartsAgainTheClientShowsTheBoardWithItsStrokes) {
  TClientWindow &Client = AddClient();
  ASSERT_TRUE(WaitUntil([&] { return Client.ShowsBoard(); }));
  DrawFractions(Client.Surface(), cLines[0]);
  ASSERT_TRUE(ClientShowsBoard(Client));

  StartDesktopAgain(Client);
  const auto Other = AddLink("other");
  for (const TSceneAction &Action : std::vector<TSceneAction>{{saStrokeColor, 0xFF000000, {}, 0},
                                                              {saPenWidth, 8, {}, 0},
                                                              {saFreehand, 0, cLines[1], static_cast<std::uint32_t>(cLines[1].size())}})
    ASSERT_TRUE(Other->Send(Action).Applied());
  Client.Reconnect();
  ASSERT_TRUE(Client.IsConnected()) << Client.StatusText().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 6; }));
  EXPECT_TRUE(ClientShowsBoard(Client));
  EXPECT_TRUE(Client.Tools()->UndoAction()->isEnabled());
  Client.Undo();
  EXPECT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 3; }));
  EXPECT_EQ(Form->Scene()->Actions().back().Points, cLines[1]) << "the other device's stroke went";
  EXPECT_TRUE(ClientShowsBoard(Client));
}

// A desktop that brings its board back from its journal after a restart holds the client's
// strokes already, as nobody's: the client gives it only what it lacks, so nothing is on the
// board twice, and a stroke drawn meanwhile still goes.
TEST_F(Board, ADesktopThatRestoredItsBoardIsNotGivenTheClientsStrokesAgain) {
  const QString Journal = Dir.filePath("board.journal");
  Form.reset();
  StartDesktop(TTetheringSettings::Loopback(), Journal);
  TClientWindow &Client = AddClient();
  ASSERT_TRUE(WaitUntil([&] { return Client.ShowsBoard(); }));
  DrawFractions(Client.Surface(), cLines[0]);
  DrawFractions(Client.Surface(), cLines[1]);
  ASSERT_TRUE(ClientShowsBoard(Client));
  const std::uint32_t Kept = Form->Scene()->ActionCount();

  // Its journal holds the board; a stroke is drawn while it is away.
  StartDesktopAgain(Client, [&] { DrawFractions(Client.Surface(), cLines[2]); }, Journal, true);
  ASSERT_EQ(Form->Scene()->ActionCount(), Kept) << "the journal did not bring the board back";
  Client.Reconnect();
  ASSERT_TRUE(Client.IsConnected()) << Client.StatusText().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() > Kept; })) << "the stroke drawn meanwhile did not go";
  Settle();
  const auto Actions = Form->Scene()->Actions();
  EXPECT_EQ(std::count_if(Actions.begin(), Actions.end(), [](const TSceneAction &A) { return A.Action == saFreehand; }), 3);
  EXPECT_EQ(Actions.back().Points, Client.OwnDrawing().Actions().back().Points) << "the last is the one drawn meanwhile";
  EXPECT_TRUE(ClientShowsBoard(Client));
}

// Strokes another device cleared away leave the client's own drawing too: a desktop started
// again afresh is not given them back, only what was drawn after the clear.
TEST_F(Board, StrokesClearedByAnotherDeviceAreNotGivenBackToARestartedDesktop) {
  TClientWindow &Client = AddClient();
  ASSERT_TRUE(WaitUntil([&] { return Client.ShowsBoard(); }));
  DrawFractions(Client.Surface(), cLines[0]);
  DrawFractions(Client.Surface(), cLines[1]);
  const auto Other = AddLink("other");
  ASSERT_TRUE(Other->Send({saClear, 0, {}, 0}).Applied());
  ASSERT_TRUE(WaitUntil([&] { return Client.Scene().ActionCount() == 0; })) << "the client did not show the clear";
  DrawFractions(Client.Surface(), cLines[2]);
  ASSERT_TRUE(ClientShowsBoard(Client));

  StartDesktopAgain(Client);
  Client.Reconnect();
  ASSERT_TRUE(Client.IsConnected()) << Client.StatusText().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() > 0; }));
  Settle();
  const auto Actions = Form->Scene()->Actions();
  EXPECT_EQ(std::count_if(Actions.begin(), Actions.end(), [](const TSceneAction &A) { return A.Action == saFreehand; }), 1);
  EXPECT_EQ(Actions.back().Points, Client.OwnDrawing().Actions().back().Points);
  EXPECT_TRUE(ClientShowsBoard(Client));
  Client.Undo(); // its own drawing still ends with that stroke, whose pen goes with it
  EXPECT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 0; })) << Form->Scene()->ActionCount();
}

// A whole board past what one resource carries is not told: the client hears so and shows
// its own drawing, and the desktop goes on taking its strokes.
TEST_F(Board, ABoardTooLargeToTellLeavesTheClientShowingItsOwnDrawing) {
  TClientWindow &Client = AddClient();
  ASSERT_TRUE(WaitUntil([&] { return Client.ShowsBoard(); }));
  // Points jumping about a small patch, with widths, pack to five bytes or so each.
  std::vector<TSceneAction> Large{{saPenWidth, 1, {}, 0}};
  std::uint32_t Seed = 12345;
  const auto Next = [&] {
    Seed = Seed * 1664525U + 1013904223U;
    return static_cast<float>(Seed >> 8) / static_cast<float>(1U << 24);
  };
  for (int Stroke = 0; Stroke < 2'000; ++Stroke) {
    TSceneAction Action{saFreehand, 0, {}, 1'000};
    for (int Point = 0; Point < 1'000; ++Point) {
      Action.Points.push_back({0.5F + 0.01F * Next(), 0.5F + 0.01F * Next()});
      Action.Widths.push_back(Next());
    }
    Large.push_back(std::move(Action));
  }
  ASSERT_EQ(Form->Board()->Fits(Large), std::nullopt);
  ASSERT_GT(EncodeBoardView(TAlphaColors::Green, Large, {}).size(), std::size_t{8} << 20);
  Form->Board()->Replace(Large, true);
  EXPECT_TRUE(WaitUntil([&] { return !Client.ShowsBoard(); }, std::chrono::seconds(30)));
  EXPECT_EQ(Client.StatusText().toStdString(), "The desktop's board is too large to show here: this shows your own drawing");
  DrawFractions(Client.Surface(), cLines[0]);
  EXPECT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == Large.size() + 3; }));
  EXPECT_EQ(Client.Scene().ActionCount(), 3U) << "the client shows its own drawing";
}

// tolvane-draw started again after it ended without unpairing (the same keyring, so the same
// device to a desktop that admits by code) shows the board as it is, and its Undo takes back
// the stroke it drew before, not another device's.
TEST_F(Board, AClientStartedAgainShowsTheBoardAndUndoesItsStrokeFromBefore) {
  Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(),
                                    TBoardOptions{.OpenBoard = false, .PairingCode = QStringLiteral("135790"),
                                                  .StorePath = Dir.filePath("admission.json"), .JournalPath = {},
                                                  .Restore = false});
  ShowAndWait(*Form);
  const auto Start = [&] {
    auto Window = [&] { // the window's link reads its keyring as it is made
      const TScopedEnvironment Config{{"XDG_CONFIG_HOME", Dir.filePath("config").toLocal8Bit()}};
      return std::make_unique<TClientWindow>(Discovery());
    }();
    ShowAndWait(*Window);
    EXPECT_TRUE(WaitUntil([&] { return Window->DesktopList()->count() == 1 && !Window->LearningNames(); }));
    QTimer Answerer; // the code's question is modal: answer it from inside its event loop
    QObject::connect(&Answerer, &QTimer::timeout, [] {
      if (auto *Dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
        Dialog->setTextValue(QStringLiteral("135790"));
        Dialog->accept();
      }
    });
    Answerer.start(20);
    Window->ConnectToListed(0);
    EXPECT_TRUE(Window->IsConnected()) << Window->StatusText().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Window->ShowsBoard() && Window->Scene().WidthAdjustment() > 0; }));
    return Window;
  };
  auto Client = Start();
  DrawFractions(Client->Surface(), cLines[0]);
  const auto Other = AddLink("other", "135790");
  for (const TSceneAction &Action : std::vector<TSceneAction>{{saStrokeColor, 0xFF000000, {}, 0},
                                                              {saPenWidth, 8, {}, 0},
                                                              {saFreehand, 0, cLines[1], static_cast<std::uint32_t>(cLines[1].size())}})
    ASSERT_TRUE(Other->Send(Action).Applied());
  ASSERT_TRUE(ClientShowsBoard(*Client));
  ASSERT_EQ(Form->Scene()->ActionCount(), 6U);

  Client.reset(); // ended without an unpair: the desktop keeps the board
  Client = Start();
  EXPECT_TRUE(ClientShowsBoard(*Client));
  EXPECT_TRUE(Client->Tools()->UndoAction()->isEnabled()) << "its stroke from before is not its own";
  Client->Tools()->UndoAction()->trigger();
  EXPECT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 3; }));
  const auto Senders = Form->Board()->Senders();
  EXPECT_TRUE(std::all_of(Senders.begin(), Senders.end(), [&](const std::string &Sender) { return Sender == Senders.front(); }));
  EXPECT_EQ(Form->Scene()->Actions().back().Points, cLines[1]);
  EXPECT_TRUE(ClientShowsBoard(*Client));
  EXPECT_FALSE(Client->Tools()->UndoAction()->isEnabled());
}

// What the desktop writes is what a client reads, and a client takes nothing else.
TEST(DesktopSurface, TheDesktopsTextReadsBackAndAnythingElseIsRefused) {
  EXPECT_EQ(DesktopSurfaceText(QSize(1280, 720), 1.5), "1280 720 1.5");
  EXPECT_EQ(TDesktopSurface::Parse(DesktopSurfaceText(QSize(640, 431), 1)), (TDesktopSurface{640, 431, 1}));
  for (const char *Bad : {"", "640 431", "640 431 1 7", "0 431 1", "640 -1 1", "70000 431 1", "640 431 0", "640 431 nan",
                          "640x431 1", "640 431 1,5", "640 431 99"})
    EXPECT_EQ(TDesktopSurface::Parse(Bad), std::nullopt) << Bad;
}

// Ctrl+S on the desktop saves into the Pictures folder and says so in the bar; a recording
// dropped on the window opens, and a bad one says why in the bar and changes nothing.
TEST_F(Board, CtrlSSavesIntoPicturesAndADroppedRecordingOpens) {
  const QByteArray Home = qgetenv("HOME");
  qputenv("HOME", Dir.filePath("home").toLocal8Bit()); // the Pictures folder is made inside
  const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  ASSERT_TRUE(Pictures.startsWith(Dir.path())) << Pictures.toStdString();
  const std::vector<TSceneAction> Drawing{{saBackColor, 0xFF1E88E5, {}, 0}, {saPenWidth, 12, {}, 0},
                                          {saFreehand, 0, cLines[2], static_cast<std::uint32_t>(cLines[2].size())}};
  ASSERT_EQ(Form->OpenBoard(WriteTestFile(Dir, "drawing.rec", EncodeRecording(Drawing))), std::nullopt);
  const QImage Shown = DesktopPicture();

  Form->activateWindow();
  QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
  const QStringList Saved = QDir(Pictures).entryList(QDir::Files, QDir::Name);
  qputenv("HOME", Home);
  ASSERT_EQ(Saved.size(), 2) << Saved.join(' ').toStdString();
  EXPECT_TRUE(Saved[0].startsWith("Tolvane board ") && Saved[0].endsWith(".png")) << Saved[0].toStdString();
  EXPECT_EQ(RecordingPathFor(Saved[0]), Saved[1]);
  EXPECT_TRUE(Form->BarText().startsWith(QStringLiteral("Saved \u201c%1\u201d").arg(Saved[0]))) << Form->BarText().toStdString();
  EXPECT_EQ(QImage(QDir(Pictures).filePath(Saved[0])).size(), Form->SurfaceSize() * Form->SurfacePixelRatio());

  const auto Drop = [&](const QString &Path) {
    QMimeData Mime;
    Mime.setUrls({QUrl::fromLocalFile(Path)});
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Dropped(QPointF(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Dropped);
  };
  ASSERT_EQ(Form->OpenBoard(WriteTestFile(Dir, "empty.rec", {})), std::nullopt);
  Drop(QDir(Pictures).filePath(Saved[1]));
  EXPECT_EQ(DifferingPixels(DesktopPicture(), Shown), 0);
  EXPECT_TRUE(Form->BarText().startsWith("Opened")) << Form->BarText().toStdString();
  Drop(WriteTestFile(Dir, "cut.rec", {1, 0, 0}));
  EXPECT_TRUE(Form->BarText().startsWith("Not opened: ")) << Form->BarText().toStdString();
  EXPECT_EQ(DifferingPixels(DesktopPicture(), Shown), 0);
  // A client connecting changes the link's state; the bar still says why nothing opened.
  AddClient();
  EXPECT_TRUE(Form->BarText().startsWith("Not opened: ")) << Form->BarText().toStdString();
}

// With HOME unset Qt's Pictures folder is "/Pictures": Ctrl+S on the desktop and Save… on a
// client say that there is none to save into, and write nothing (a client asks no file name).
TEST_F(Board, WithoutHomeNeitherSaveWritesAnythingAndEachSaysWhy) {
  const QString Words = QStringLiteral("Not saved: there is no Pictures folder to save into (HOME is not set)");
  const auto Boards = [] { return QDir(QStringLiteral("/Pictures")).entryList({QStringLiteral("Tolvane board *")}, QDir::Files); };
  const QStringList Before = Boards();
  const bool HadFolder = QFileInfo::exists(QStringLiteral("/Pictures"));
  TScopedEnvironment NoHome{{"HOME", std::nullopt}, {"XDG_PICTURES_DIR", std::nullopt}};

  Form->activateWindow();
  QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Form->BarText().toStdString(), Words.toStdString());

  TClientWindow &Client = AddClient();
  DrawFractions(Client.Surface(), cLines[0]);
  bool Asked = false;
  QTimer Dismiss; // a file dialog, were one opened, is noted and closed
  QObject::connect(&Dismiss, &QTimer::timeout, [&] {
    if (QWidget *Dialog = QApplication::activeModalWidget()) {
      Asked = true;
      Dialog->close();
    }
  });
  Dismiss.start(10);
  Client.Tools()->SaveAction()->trigger();
  EXPECT_FALSE(Asked) << "a file name was asked for";
  EXPECT_EQ(Client.StatusText().toStdString(), Words.toStdString());
  EXPECT_EQ(Boards(), Before);
  EXPECT_EQ(QFileInfo::exists(QStringLiteral("/Pictures")), HadFolder) << "a folder was made in /";
}

// tolvane-draw sends its stroke in progress once a frame: mid-stroke the desktop shows the
// part drawn so far over its drawing, and the finished stroke takes the ink's place.
TEST_F(Board, AStrokeInProgressShowsOnTheDesktopAsItIsDrawn) {
  TClientWindow &Client = AddClient();
  TDrawingSurface *Surface = Client.Surface();
  const QImage Before = DesktopPicture();
  const auto At = [&](float X, float Y) { return QPointF(X * Surface->width(), Y * Surface->height()); };
  SendMouse(Surface, QEvent::MouseButtonPress, At(0.1F, 0.5F), Qt::LeftButton);
  for (int Step = 1; Step <= 20; ++Step)
    SendMouse(Surface, QEvent::MouseMove, At(0.1F + 0.02F * static_cast<float>(Step), 0.5F), Qt::LeftButton);
  TInkOverlay &Ink = Form->LiveInk().Overlay();
  ASSERT_TRUE(WaitUntil([&] { return !Ink.Empty(); })) << "no progress reached the desktop";
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U) << "ink in progress entered the drawing";
  const QImage Mid = DesktopPicture();
  EXPECT_GT(DifferingPixels(Mid, Before), 0) << "the part drawn so far does not show";

  SendMouse(Surface, QEvent::MouseButtonRelease, At(0.5F, 0.5F), Qt::NoButton);
  ASSERT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 3; }));
  EXPECT_TRUE(Ink.Empty()) << "the finished stroke left its ink";
}

} // namespace
