// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain's drawing page: a page joined with the token of the "Connect…" panel's QR code
// draws through the same handler and limits as the LAN link, hears refusals in words and
// the surface's size; closing the panel makes its link worthless.
#include "EventWait.h"
#include "UiTestSupport.h"
#include "WebTestPage.h"

#include "QrCodeView.h"
#include "formConnect.h"
#include "formMain.h"
#include "rtl/Stream.h"
#include "tether/RemoteResource.h"
#include "scene/uScene.h"
#include "ui/Viewport3D.h"
#include "web/WebServer.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using enum TSceneActionType;
using namespace std::chrono_literals;

// Joins pages to a shown window through its loopback web server and compares what each page is
// told with what the scene holds. ScanPanel opens the connect panel and reads its link, JoinedPage
// joins with the token in that link, and Send and UndoStroke both go through Answered, which waits
// for the desktop's status message. Answered takes the newest message as the reply, so a page must
// have joined first and must send its requests one at a time.
QByteArray Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  const auto Bytes = Stream.TakeBytes();
  return {reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size())};
}

class TfrmMainWebTest : public testing::Test {
protected:
  void SetUp() override {
    TWebOptions Web = TWebOptions::Loopback();
    // Unlike in the LAN link's tests the board is not open, so these pages join with the token
    // from the panel.
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = false, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false}, nullptr, Web);
    ShowAndWait(*Form);
    QObject::connect(&Form->viewport(), &TViewport3D::Paint, Form.get(), [this] { ++Paints; });
    Settle();
    // Links and pages are built from this server's port, so without a listening server no test
    // here could begin.
    ASSERT_NE(Form->WebServer(), nullptr);
    ASSERT_NE(Form->WebServer()->Port(), 0);
  }

  /// The link the panel shows, as a phone reads it off the QR code.
  QString ScanPanel() {
    // Calls the button's own handler and lets it finish, then takes the link from the QR view
    // rather than from the server, so the shown code itself is put to use.
    Form->btnConnectClick();
    Settle();
    return Form->ConnectPanel()->qrWebLink().Text();
  }

  // Device selects the identity the page joins with. Two pages in one test need different numbers,
  // or their strokes would belong to the same device.
  std::unique_ptr<TWebTestPage> JoinedPage(char Device = 7) {
    const QString Link = ScanPanel();
    auto Page = std::make_unique<TWebTestPage>(Form->WebServer()->Port());
    EXPECT_TRUE(Page->WaitHello());
    Page->JoinWithToken(TestDevice(Device), Link.section(QLatin1Char('#'), 1));
    // Waiting for the welcome makes sure that later requests come from a joined page. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(Page->WaitFor(QStringLiteral("welcome")).isEmpty());
    return Page;
  }

  /// Sends one action and returns the desktop's status message for it.
  QJsonObject Send(TWebTestPage &Page, const QByteArray &Bytes) {
    return Answered(Page, [&] { Page.SendBytes(Bytes); });
  }

  QJsonObject UndoStroke(TWebTestPage &Page) {
    // The request names no stroke; the desktop has to work out which one was this page's last.
    return Answered(Page, [&] { Page.SendJson({{QStringLiteral("type"), QStringLiteral("undo-stroke")}}); });
  }

  QJsonObject Answered(TWebTestPage &Page, const std::function<void()> &Request) {
    const std::size_t Before = Page.Heard().size();
    // Reset just before the request and left alone afterwards, so a test can read Paints after
    // Send or UndoStroke as the paints of that one request.
    Paints = 0;
    Request();
    // Both conditions are needed. The status of the previous request may still be the last
    // message, so a new one must have come; and a new one may be of another type, such as
    // "surface".
    WaitUntil([&] { return Page.Heard().size() > Before && Page.Heard().back().value(QStringLiteral("type")) == QLatin1String("status"); });
    Settle();
    return Page.Heard().back();
  }

  std::unique_ptr<TfrmMain> Form;
  int Paints = 0;
};

TEST_F(TfrmMainWebTest, ThePanelShowsTheLinkWithAFreshTokenInItsFragmentAndRevokesItOnClosing) {
  const QString Link = ScanPanel();
  const QString Expected = QStringLiteral("http://127.0.0.1:%1/#").arg(Form->WebServer()->Port());
  ASSERT_TRUE(Link.startsWith(Expected)) << Link.toStdString();
  // The token stands in the fragment, the part of a URL that a browser does not send in its HTTP
  // request.
  const QString Token = Link.mid(Expected.size());
  EXPECT_EQ(Token.size(), 22); // 128 bits
  EXPECT_EQ(Form->WebServer()->Token(), Token);
  // The smallest QR code has 21 modules a side, so more than 20 means that a code was really made.
  EXPECT_GT(Form->ConnectPanel()->qrWebLink().Modules(), 20);
  EXPECT_EQ(Form->ConnectPanel()->cmbWebAddress().count(), 1); // the address asked for, only

  Form->ConnectPanel()->hide();
  EXPECT_FALSE(Form->WebServer()->Token());
  // The server goes on running with the panel closed: the page still gets its hello and is turned
  // away only when it tries to join.
  TWebTestPage Late(Form->WebServer()->Port());
  ASSERT_TRUE(Late.WaitHello());
  // Device 8 has not joined in this test, so the token is all it has to show.
  Late.JoinWithToken(TestDevice(8), Token);
  EXPECT_EQ(Late.WaitFor(QStringLiteral("refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("token"));

  EXPECT_NE(ScanPanel(), Link); // opened again: another token
}

TEST_F(TfrmMainWebTest, APagesActionsGoThroughTheSceneUpdateHandler) {
  auto Page = JoinedPage();
  const QByteArray Stroke = Encode({saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2});
  QByteArray Cut = Stroke;
  Cut.chop(3);
  const struct {
    const char *What;
    QByteArray Bytes;
    // The number the page is sent: 0 for applied, 2 for content that could not be read.
    int Status;
    const char *Words;
    // Carried from case to case. A colour is a kept action and a background is not: colour 1,
    // stroke 2, background still 2, then the undo takes the stroke and leaves the colour, 1. The
    // refusals change nothing and the clear makes 0.
    std::uint32_t Count; // kept actions afterwards
    int Paints; // a colour changes no pixel: nothing is painted for it
  } Cases[] = {
      {"a colour", Encode({saStrokeColor, 0xFFE53935, {}, 0}), 0, "", 1, 0},
      {"a stroke", Stroke, 0, "", 2, 1},
      {"a background", Encode({saBackColor, 0xFF000000, {}, 0}), 0, "", 2, 1},
      {"an undo", Encode({saUndo, 0, {}, 0}), 0, "", 1, 1},
      {"an empty message", QByteArray(), 2, "could not read", 1, 0},
      {"a cut stroke", Cut, 2, "could not read", 1, 0},
      {"a stroke with a byte after it", Stroke + QByteArray(1, '\0'), 2, "could not read", 1, 0},
      {"two actions in one message", Encode({saStrokeColor, 0xFF1E88E5, {}, 0}) + Stroke, 2, "could not read", 1, 0},
      {"a clear", Encode({saClear, 0, {}, 0}), 0, "", 0, 1},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    testing::internal::CaptureStderr();
    const QJsonObject Status = Send(*Page, Case.Bytes);
    const std::string Errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Status.value(QStringLiteral("status")).toInt(), Case.Status);
    EXPECT_TRUE(Status.value(QStringLiteral("text")).toString().contains(QLatin1String(Case.Words)));
    EXPECT_EQ(Form->Scene()->ActionCount(), Case.Count);
    EXPECT_EQ(Paints, Case.Paints);
    // An accepted action must print nothing; for a refused one this table makes no claim about the
    // error output.
    if (Case.Status == 0) {
      EXPECT_EQ(Errors, "");
    }
  }
  // The third case made the background black, so the final clear must have put the green back as
  // well as removed the actions.
  EXPECT_EQ(Form->Scene()->ClearColor(), 0xFF008000u);
}

// Two phones draw in turn; the first one's Undo takes back its own stroke with its pen, not
// the second one's that came after, and with nothing of its own left it is refused.
// One board, whichever way a request comes: the same requests from a page and from a LAN
// client get the same statuses and leave the same drawing.
TEST_F(TfrmMainWebTest, TheSameRequestsFromAPageAndFromTheLanLeaveTheSameBoard) {
  const QByteArray Stroke = Encode({saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2});
  QByteArray Cut = Stroke;
  Cut.chop(3);
  // Kept actions after each request: background 0, colour 1, stroke 2, cut refused, width 3,
  // stroke 4. The first undo takes the stroke and its width, 2; the extra byte is refused; the
  // second undo takes the stroke and its colour, 0; the third finds nothing and is refused; the
  // last stroke makes 1.
  const std::vector<std::pair<const char *, QByteArray>> Requests{
      {"action", Encode({saBackColor, 0xFF000000, {}, 0})}, {"action", Encode({saStrokeColor, 0xFFE53935, {}, 0})},
      {"action", Stroke},                                   {"action", Cut},
      {"action", Encode({saPenWidth, 9, {}, 0})},           {"action", Stroke},
      {"undo", {}},                                         {"action", Stroke + QByteArray(1, '\0')},
      {"undo", {}},                                         {"undo", {}},
      {"action", Stroke},
  };
  // Encodes the kept actions again in order, so two boards can be compared byte for byte.
  const auto Snapshot = [&] {
    QByteArray Bytes;
    for (const auto &Action : Form->Scene()->Snapshot())
      Bytes += Encode(Action);
    return Bytes;
  };

  auto Page = JoinedPage();
  std::vector<int> FromPage;
  for (const auto &[Kind, Bytes] : Requests)
    FromPage.push_back((std::string(Kind) == "undo" ? UndoStroke(*Page) : Send(*Page, Bytes))
                           .value(QStringLiteral("status"))
                           .toInt());
  const QByteArray PageBoard = Snapshot();
  // The drawing is emptied through the page only after its bytes are saved, so that the LAN
  // requests start from nothing too.
  Send(*Page, Encode({saClear, 0, {}, 0}));
  ASSERT_EQ(Form->Scene()->ActionCount(), 0U);

  std::vector<int> FromLan;
  TTetheringAppProfileComponent &Profile = Form->TetheringAppProfile();
  for (const auto &[Kind, Bytes] : Requests) {
    const bool Undo = std::string(Kind) == "undo";
    const std::vector<std::uint8_t> Value(Bytes.begin(), Bytes.end());
    // The sender is the same for each request; with a changing one the undo would not find the
    // strokes sent before it.
    const TRemoteResource Resource(Undo ? "UndoStroke" : "SceneUpdate", {"lan-laptop", "p", "t", "Tolvane"},
                                   Undo ? TResourceType::rtString : TResourceType::rtStream, Value);
    // The refused requests print their reasons, which are taken off the test's output here and
    // dropped.
    testing::internal::CaptureStderr();
    Profile.OnResourceReceived(Profile, Resource);
    (void)testing::internal::GetCapturedStderr();
    // Read straight after the event, which sets the status before it returns. The comparison
    // relies on the page being sent the enum's own numbers.
    FromLan.push_back(static_cast<int>(Resource.Status()));
  }
  EXPECT_EQ(FromLan, FromPage);
  EXPECT_EQ(Snapshot(), PageBoard);
  EXPECT_EQ(Form->Scene()->ActionCount(), 1U) << "two undos took both strokes with their pens; the last stroke stays";
}

TEST_F(TfrmMainWebTest, APagesUndoTakesBackItsOwnLastStrokeWhateverOthersDrewAfter) {
  auto First = JoinedPage(7);
  auto Second = JoinedPage(8);
  // Three actions, each sent as its own message: the pen's colour, its width, then a level line at
  // height Y.
  const auto Stroke = [](std::uint32_t Colour, float Y) {
    return std::vector{Encode({saStrokeColor, Colour, {}, 0}), Encode({saPenWidth, 4, {}, 0}),
                       Encode({saFreehand, 0, {{0.1F, Y}, {0.9F, Y}}, 2})};
  };
  for (const auto &Bytes : Stroke(0xFFE53935, 0.3F))
    EXPECT_EQ(Send(*First, Bytes).value(QStringLiteral("status")).toInt(), 0);
  for (const auto &Bytes : Stroke(0xFF1E88E5, 0.6F))
    EXPECT_EQ(Send(*Second, Bytes).value(QStringLiteral("status")).toInt(), 0);

  // Six actions are kept at this point, three from each page. The undo takes the first page's
  // stroke together with its colour and width, which leaves the second page's three.
  const QJsonObject Undone = UndoStroke(*First);
  EXPECT_EQ(Undone.value(QStringLiteral("status")).toInt(), 0);
  EXPECT_EQ(Undone.value(QStringLiteral("seq")).toInt(), 4); // numbered after the page's 3 actions
  ASSERT_EQ(Form->Scene()->ActionCount(), 3u);
  EXPECT_EQ(static_cast<std::uint32_t>(Form->Scene()->Actions()[0].Data), 0xFF1E88E5u); // the second page's stroke is all that is left
  EXPECT_EQ(Paints, 1);

  // The first page has nothing left, while the board still holds the other page's stroke. The
  // refusal must leave that one alone.
  const QJsonObject Refused = UndoStroke(*First);
  EXPECT_EQ(Refused.value(QStringLiteral("status")).toInt(), static_cast<int>(TResourceStatus::rsNotAllowed));
  EXPECT_TRUE(Refused.value(QStringLiteral("text")).toString().contains(QLatin1String("Nothing of yours")));
  EXPECT_EQ(Form->Scene()->ActionCount(), 3u);
}

TEST_F(TfrmMainWebTest, APageCannotGrowTheDrawingPastItsLimit) {
  Form->hide(); // no paints: the test is about what is kept
  auto Page = JoinedPage();
  const QByteArray Big = Encode({saFreehand, 0, std::vector<TPointF>(1'000'000, {0.5F, 0.5F}), 1'000'000});
  // Four strokes of a million points fit; the fifth would make 5,000,000 and is refused, as it is
  // over the LAN.
  for (int I = 0; I < 4; ++I)
    ASSERT_EQ(Send(*Page, Big).value(QStringLiteral("status")).toInt(), 0);
  testing::internal::CaptureStderr();
  const QJsonObject Full = Send(*Page, Big);
  const std::string Errors = testing::internal::GetCapturedStderr();
  // 3 is the number a page is sent when the drawing is full, distinct from the 2 for content it
  // could not read.
  EXPECT_EQ(Full.value(QStringLiteral("status")).toInt(), 3);
  EXPECT_TRUE(Full.value(QStringLiteral("text")).toString().contains(QLatin1String("full")));
  EXPECT_NE(Errors.find("the drawing is full"), std::string::npos) << Errors;
  EXPECT_EQ(Form->Scene()->ActionCount(), 4u);
}

TEST_F(TfrmMainWebTest, APageHearsTheSurfacesSizeAndItsChanges) {
  auto Page = JoinedPage();
  // The page has not asked for this: the size comes by itself once it has joined.
  const QJsonObject First = Page->WaitFor(QStringLiteral("surface"));
  EXPECT_EQ(First.value(QStringLiteral("width")).toInt(), Form->SurfaceSize().width());
  EXPECT_EQ(First.value(QStringLiteral("height")).toInt(), Form->SurfaceSize().height());
  Form->resize(Form->width() + 100, Form->height() + 50);
  // A resize may lead to more than one message, so this waits until the newest one matches the
  // surface, whose size is read again at each try.
  ASSERT_TRUE(WaitUntil([&] {
    return Page->Heard().back().value(QStringLiteral("width")).toInt() == Form->SurfaceSize().width() &&
           Page->Heard().back().value(QStringLiteral("height")).toInt() == Form->SurfaceSize().height();
  })) << Form->SurfaceSize().width();
}

TEST_F(TfrmMainWebTest, APageJoinedWithTheTokenIsRememberedAndCountedInTheBarWhileConnected) {
  auto Page = JoinedPage();
  Settle();
  // Looks the device up in the gate's store, which is separate from the server's list of pages
  // joined at the moment.
  const auto Kept = Form->Gate().Store().Find(TestDevice(7));
  ASSERT_TRUE(Kept);
  EXPECT_EQ(Form->WebServer()->Joined().size(), 1u);
  EXPECT_TRUE(Form->lblWhere().text().contains(QLatin1String("1 device connected"))) << Form->lblWhere().text().toStdString();
  // Destroying the page ends its connection. The label must then lose the word "connected", which
  // the waiting text does not contain.
  Page.reset();
  EXPECT_TRUE(WaitUntil([&] { return !Form->lblWhere().text().contains(QLatin1String("connected")); }))
      << Form->lblWhere().text().toStdString();
}

} // namespace
