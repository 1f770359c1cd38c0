// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain's live ink over real loopback sockets: a LAN client's and a page's strokes in
// progress show over the drawing in their colours, never enter it, and go with the finished
// stroke (whose picture is exactly as without ink), a cancel, a lost client or the cap.
#include "EventWait.h"
#include "PatientDiscovery.h"
#include "UiTestSupport.h"
#include "WebTestPage.h"

#include "LiveInk.h"
#include "formMain.h"
#include "ink/InkProgress.h"
#include "link/DesktopLink.h"
#include "scene/uScene.h"
#include "ui/Viewport3D.h"
#include "web/WebServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using enum TSceneActionType;
using namespace std::chrono_literals;

constexpr TAlphaColor cRed = 0xFFFF0000;
constexpr TAlphaColor cBlue = 0xFF0000FF;
constexpr std::uint32_t cWidth = 9;

/// A stroke as a client draws it: Count points along a line from (X0, Y0) to (X1, Y1).
std::vector<TPointF> Line(float X0, float Y0, float X1, float Y1, int Count) {
  std::vector<TPointF> Points;
  for (int I = 0; I < Count; ++I) {
    const float T = static_cast<float>(I) / static_cast<float>(Count - 1);
    Points.push_back({X0 + (X1 - X0) * T, Y0 + (Y1 - Y0) * T});
  }
  return Points;
}

TInkProgress Progress(std::uint32_t Stroke, TAlphaColor Color, const std::vector<TPointF> &Points, std::size_t First,
                      std::size_t End) {
  return {Stroke, static_cast<std::uint32_t>(First), Color, cWidth, false,
          std::vector<TPointF>(Points.begin() + static_cast<std::ptrdiff_t>(First),
                               Points.begin() + static_cast<std::ptrdiff_t>(End))};
}

QByteArray Bytes(const std::vector<std::uint8_t> &Raw) {
  return {reinterpret_cast<const char *>(Raw.data()), static_cast<qsizetype>(Raw.size())};
}

QByteArray Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  return Bytes(Stream.TakeBytes());
}

/// The three actions of a finished stroke, as both clients send them.
std::vector<TSceneAction> Finished(TAlphaColor Color, const std::vector<TPointF> &Points) {
  return {{saStrokeColor, Color, {}, 0},
          {saPenWidth, cWidth, {}, 0},
          {saFreehand, 0, Points, static_cast<std::uint32_t>(Points.size())}};
}

class TfrmMainInkTest : public testing::Test {
protected:
  void SetUp() override {
    TWebOptions Web = TWebOptions::Loopback();
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = true, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false}, nullptr, Web);
    Form->resize(640, 480);
    ShowAndWait(*Form);
    Blank = Picture();
  }

  std::unique_ptr<TDesktopLink> ConnectClient() {
    TDiscoveryOptions Options;
    Options.Broadcast = false;
    Options.Targets = {{"127.0.0.1", Form->TetheringManager().DiscoveryPort()}};
    Options.Timeout = 300ms;
    auto Link = std::make_unique<TDesktopLink>("ink client");
    const auto Desktops = DiscoverPatiently(*Link, Options);
    EXPECT_EQ(Desktops.size(), 1U);
    if (!Desktops.empty()) {
      EXPECT_EQ(Link->Connect(Desktops.front()), TConnectResult::crConnected);
    }
    return Link;
  }

  std::unique_ptr<TWebTestPage> JoinPage(char Device) {
    auto Page = std::make_unique<TWebTestPage>(Form->WebServer()->Port());
    EXPECT_TRUE(Page->WaitHello());
    Page->JoinWithToken(TestDevice(Device), {});
    EXPECT_FALSE(Page->WaitFor(QStringLiteral("welcome")).isEmpty());
    return Page;
  }

  static std::string PageKey(char Device) { return TBoard::WebDevice(TestDevice(Device)); }
  std::string LanKey() const {
    const auto Paired = Form->TetheringManager().PairedManagers();
    return Paired.empty() ? std::string() : TBoard::LanDevice(Paired.front().ManagerIdentifier);
  }

  /// Sends progress from a page and waits until the desktop holds Held points of it.
  void PageProgress(TWebTestPage &Page, char Device, const TInkProgress &Message, std::size_t Held) {
    Page.SendJson({{QStringLiteral("type"), QStringLiteral("progress")},
                   {QStringLiteral("data"), QString::fromLatin1(Bytes(EncodeInkProgress(Message)).toBase64())}});
    EXPECT_TRUE(WaitUntil([&] { return Overlay().PointCount(PageKey(Device)) == Held; }));
  }

  void PageStroke(TWebTestPage &Page, TAlphaColor Color, const std::vector<TPointF> &Points) {
    const std::size_t Before = Page.Heard().size();
    for (const TSceneAction &Action : Finished(Color, Points))
      Page.SendBytes(Encode(Action));
    EXPECT_TRUE(WaitUntil([&] { return Page.Heard().size() >= Before + 3; }));
  }

  static void LanStroke(TDesktopLink &Link, TAlphaColor Color, const std::vector<TPointF> &Points) {
    for (const TSceneAction &Action : Finished(Color, Points))
      EXPECT_TRUE(Link.Send(Action));
  }

  QImage Picture() {
    Settle();
    return GrabImage(Form->viewport());
  }

  /// The colour the picture shows at a point of the stroke, normalized.
  static TAlphaColor At(const QImage &Image, TPointF Point) {
    return Image.pixel(static_cast<int>(std::lround(Point.X * static_cast<float>(Image.width()))),
                       static_cast<int>(std::lround(Point.Y * static_cast<float>(Image.height()))));
  }

  TInkOverlay &Overlay() const { return Form->LiveInk().Overlay(); }
  const TScene &Scene() const { return *Form->Scene(); }

  std::unique_ptr<TfrmMain> Form;
  QImage Blank;
};

TEST_F(TfrmMainInkTest, ProgressShowsThePartDrawnAndTheFinishedStrokeIsExactlyItsPictureWithoutInk) {
  EXPECT_TRUE(Overlay().Layer().isNull()) << "a layer with no ink";
  const auto Points = Line(0.1F, 0.2F, 0.9F, 0.7F, 200);
  auto Client = ConnectClient();
  for (std::size_t End : {3U, 40U, 100U}) // one message a frame, only the points added
    ASSERT_TRUE(Client->SendProgress(Progress(1, cRed, Points, End == 3 ? 0 : (End == 40 ? 3 : 40), End)).Applied());
  EXPECT_EQ(Scene().ActionCount(), 0U) << "ink in progress entered the drawing";
  const QImage Mid = Picture();
  EXPECT_EQ(At(Mid, Points[50]), cRed) << "the part drawn so far shows";
  EXPECT_EQ(At(Mid, Points[150]), TAlphaColors::Green) << "nothing beyond it";

  // A new size redraws the ink at the new scale.
  Form->resize(800, 520);
  const QImage Resized = Picture();
  EXPECT_EQ(At(Resized, Points[50]), cRed) << "the ink was lost at a new size";
  EXPECT_EQ(At(Resized, Points[150]), TAlphaColors::Green);
  Form->resize(640, 480);

  LanStroke(*Client, cRed, Points);
  const QImage WithInk = Picture();
  EXPECT_TRUE(Overlay().Empty());
  EXPECT_TRUE(Overlay().Layer().isNull()) << "the layer outlived the last ink";
  EXPECT_EQ(Scene().ActionCount(), 3U);

  // The same stroke again without ink, after taking the first one back.
  for (int I = 0; I < 3; ++I)
    ASSERT_TRUE(Client->Send({saUndo, 0, {}, 0}));
  EXPECT_EQ(Picture(), Blank);
  LanStroke(*Client, cRed, Points);
  EXPECT_EQ(Picture(), WithInk) << "ink changed the finished picture";
}

TEST_F(TfrmMainInkTest, ACancelOrALostClientTakesItsInkAwayAndLeavesTheDrawing) {
  const auto Points = Line(0.2F, 0.2F, 0.8F, 0.8F, 50);
  auto Client = ConnectClient();
  LanStroke(*Client, cBlue, Line(0.1F, 0.9F, 0.9F, 0.1F, 20));
  const QImage Kept = Picture();

  ASSERT_TRUE(Client->SendProgress(Progress(1, cRed, Points, 0, 50)).Applied());
  EXPECT_NE(Picture(), Kept);
  ASSERT_TRUE(Client->SendProgress({1, 0, cRed, cWidth, true, {}}).Applied());
  EXPECT_TRUE(Overlay().Empty());
  EXPECT_EQ(Picture(), Kept) << "a cancelled stroke left pixels";

  ASSERT_TRUE(Client->SendProgress(Progress(2, cRed, Points, 0, 50)).Applied());
  Client->Leave();
  EXPECT_TRUE(WaitUntil([&] { return Overlay().Empty(); })) << "a lost connection kept its ink";
  EXPECT_EQ(Picture(), Kept);

  auto Again = ConnectClient();
  ASSERT_TRUE(Again->SendProgress(Progress(1, cRed, Points, 0, 50)).Applied());
  Again->Unpair();
  EXPECT_TRUE(WaitUntil([&] { return Overlay().Empty() && Scene().ActionCount() == 0; }));
  EXPECT_EQ(Picture(), Blank);

  auto Page = JoinPage(3);
  PageProgress(*Page, 3, Progress(1, cRed, Points, 0, 50), 50);
  Page->Socket.close();
  EXPECT_TRUE(WaitUntil([&] { return Overlay().Empty(); })) << "a closed page kept its ink";
  EXPECT_EQ(Picture(), Blank);
}

TEST_F(TfrmMainInkTest, TwoClientsInterleavedEachShowTheirOwnInkAndEndAsTheirStrokesWithoutInk) {
  const auto Across = Line(0.1F, 0.5F, 0.9F, 0.5F, 100);
  const auto Down = Line(0.5F, 0.1F, 0.5F, 0.9F, 100);
  auto Client = ConnectClient();
  auto Page = JoinPage(5);
  for (std::size_t Step = 0; Step < 100; Step += 25) {
    ASSERT_TRUE(Client->SendProgress(Progress(1, cRed, Across, Step, Step + 25)).Applied());
    PageProgress(*Page, 5, Progress(9, cBlue, Down, Step, Step + 25), Step + 25);
  }
  QImage Both = Picture();
  EXPECT_EQ(At(Both, Across[10]), cRed);
  EXPECT_EQ(At(Both, Down[10]), cBlue);

  LanStroke(*Client, cRed, Across);
  const QImage OneKept = Picture();
  EXPECT_EQ(At(OneKept, Across[10]), cRed);
  EXPECT_EQ(At(OneKept, Down[10]), cBlue) << "the page's ink went with the other client's stroke";
  EXPECT_EQ(At(OneKept, Down[90]), cBlue);
  EXPECT_EQ(Overlay().PointCount(PageKey(5)), 100U);

  PageStroke(*Page, cBlue, Down);
  EXPECT_TRUE(WaitUntil([&] { return Overlay().Empty(); }));
  const QImage WithInk = Picture();

  Form->LiveInk().Overlay().RemoveAll();
  ASSERT_TRUE(Client->Send({saClear, 0, {}, 0}));
  LanStroke(*Client, cRed, Across);
  PageStroke(*Page, cBlue, Down);
  EXPECT_EQ(Picture(), WithInk) << "interleaved ink changed the finished picture";
}

// A finished stroke with bytes after it is refused whole, and still ends its sender's ink:
// neither the stroke nor its ink stays, from a LAN client or from a page.
TEST_F(TfrmMainInkTest, AFinishedStrokeRefusedForBytesAfterItLeavesNeitherStrokeNorInk) {
  const auto Points = Line(0.2F, 0.3F, 0.8F, 0.6F, 40);
  const QByteArray Padded = Encode({saFreehand, 0, Points, 40}) + QByteArray(4, '\0');
  auto Client = ConnectClient();
  ASSERT_TRUE(Client->SendProgress(Progress(1, cRed, Points, 0, 40)).Applied());
  ASSERT_EQ(Overlay().PointCount(LanKey()), 40U);
  const std::vector<std::uint8_t> Raw(Padded.begin(), Padded.end());
  TTetheringProfileInfo From;
  From.ManagerIdentifier = Form->TetheringManager().PairedManagers().front().ManagerIdentifier;
  const TRemoteResource Resource("SceneUpdate", From, TResourceType::rtStream, Raw);
  testing::internal::CaptureStderr();
  Form->TetheringAppProfile().OnResourceReceived(Form->TetheringAppProfile(), Resource);
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(Resource.Status(), TResourceStatus::rsMalformed);
  EXPECT_EQ(Overlay().PointCount(LanKey()), 0U) << "a refused stroke left its client's ink";

  auto Page = JoinPage(4);
  PageProgress(*Page, 4, Progress(1, cBlue, Points, 0, 40), 40);
  testing::internal::CaptureStderr();
  Page->SendBytes(Padded);
  const QJsonObject Status = Page->WaitFor(QStringLiteral("status"));
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(Status.value(QStringLiteral("status")).toInt(), static_cast<int>(TResourceStatus::rsMalformed));
  EXPECT_TRUE(Overlay().Empty()) << "a refused stroke left the page's ink";
  EXPECT_EQ(Scene().ActionCount(), 0U);
  EXPECT_EQ(Picture(), Blank);
}

TEST_F(TfrmMainInkTest, ProgressIsCappedPerClientAndBrokenProgressIsRefusedUntouched) {
  using enum TResourceStatus;
  auto Client = ConnectClient();
  const auto Many = Line(0.1F, 0.1F, 0.9F, 0.9F, static_cast<int>(cMaxInkPoints) + 10);
  ASSERT_TRUE(Client->SendProgress(Progress(1, cRed, Many, 0, cMaxInkPoints - 5)).Applied());
  const TSendResult Over = Client->SendProgress(Progress(1, cRed, Many, cMaxInkPoints - 5, Many.size()));
  EXPECT_EQ(Over.Status, rsFull);
  EXPECT_EQ(Overlay().PointCount(LanKey()), cMaxInkPoints);
  EXPECT_EQ(Scene().ActionCount(), 0U);

  // A repeated message (a resend) adds nothing; a new stroke number starts afresh.
  ASSERT_TRUE(Client->SendProgress(Progress(2, cRed, Many, 0, 10)).Applied());
  ASSERT_TRUE(Client->SendProgress(Progress(2, cRed, Many, 5, 12)).Applied());
  EXPECT_EQ(Overlay().PointCount(LanKey()), 12U);

  auto Broken = EncodeInkProgress(Progress(2, cRed, Many, 12, 14));
  Broken.pop_back();
  TRemoteResource Cut(cSceneProgressHint, {}, TResourceType::rtStream, Broken);
  TRemoteResource AsText(cSceneProgressHint, {}, TResourceType::rtString, Broken);
  for (const TRemoteResource *Resource : {&Cut, &AsText}) {
    Form->TetheringAppProfile().OnResourceReceived(Form->TetheringAppProfile(), *Resource);
    EXPECT_EQ(Resource->Status(), rsMalformed);
  }
  EXPECT_EQ(Overlay().PointCount(LanKey()), 12U);
}

// A stroke in progress of wide segments all over the surface is far more than one turn of
// the window's loop may spend: the message is taken at once, the loop goes on serving
// other events (a click) while the rest is drawn on later turns, and in the end all of it
// shows.
TEST_F(TfrmMainInkTest, WideInkAllOverTheSurfaceIsDrawnOverSeveralTurnsOfTheLoop) {
  std::vector<TPointF> Zigzag;
  for (int Index = 0; Index < 200; ++Index)
    Zigzag.push_back({Index % 2 == 0 ? 0.05F : 0.95F, static_cast<float>(Index % 7) / 7.0F});
  TInkProgress Wide = Progress(1, cRed, Zigzag, 0, Zigzag.size());
  Wide.Width = 2000;
  const auto Bytes = EncodeInkProgress(Wide);
  EXPECT_EQ(Form->BoardRequest({TRequestKind::rkProgress, "wide", Bytes}, "test"), TResourceStatus::rsApplied);
  EXPECT_EQ(Overlay().PointCount("wide"), Zigzag.size());
  EXPECT_TRUE(Overlay().Pending()) << "all of it was drawn in the message's own turn";
  bool ServedBetween = false;
  QTimer::singleShot(0, Form.get(), [&] { ServedBetween = Overlay().Pending(); });
  EXPECT_TRUE(WaitUntil([&] { return !Overlay().Pending(); }, 120s));
  EXPECT_TRUE(ServedBetween) << "the loop served nothing else until the ink was drawn";
  EXPECT_EQ(At(Picture(), {0.5F, 0.5F}), cRed);
}

} // namespace

namespace {

/// Rows of column X of the picture that are mostly red.
int RedRows(const QImage &Image, float X) {
  const int Column = static_cast<int>(std::lround(X * static_cast<float>(Image.width())));
  int Rows = 0;
  for (int Row = 0; Row < Image.height(); ++Row)
    Rows += qRed(Image.pixel(Column, Row)) > 128 && qGreen(Image.pixel(Column, Row)) < 100 ? 1 : 0;
  return Rows;
}

} // namespace

// A stroke in progress shows its first point at once. A pen's is thin where it began and
// thick where it went on, exactly as its finished stroke then is; widths that do not fit
// their message are refused.
TEST_F(TfrmMainInkTest, PressureInkIsThinThenThickAsItsFinishedStrokeIs) {
  const auto Points = Line(0.1F, 0.5F, 0.9F, 0.5F, 100);
  std::vector<float> Widths;
  for (std::size_t Index = 0; Index < Points.size(); ++Index)
    Widths.push_back(0.2F + 0.8F * static_cast<float>(Index) / static_cast<float>(Points.size() - 1));
  auto Client = ConnectClient();
  // Said with the name: whether a first stroke's widths go is settled before it goes.
  ASSERT_TRUE(Client->WaitForName(1s).has_value());
  ASSERT_TRUE(Client->DrawsWidths()) << "the desktop did not say it draws widths before its name";

  // The first point shows at once, as a dot, before any segment can.
  TInkProgress First = Progress(1, cRed, Points, 0, 1);
  First.Widths = {1.0F};
  ASSERT_TRUE(Client->SendProgress(First).Applied());
  EXPECT_EQ(At(Picture(), Points[0]), cRed) << "the stroke's first point did not show";
  TInkProgress Ink = Progress(1, cRed, Points, 1, Points.size());
  Ink.Widths.assign(Widths.begin() + 1, Widths.end());
  ASSERT_TRUE(Client->SendProgress(Ink).Applied());
  const QImage WithInk = Picture();
  auto Group = Finished(cRed, Points);
  Group[2].Widths = Widths;
  for (const TSceneAction &Action : Group)
    ASSERT_TRUE(Client->Send(Action));
  const QImage Kept = Picture();
  EXPECT_TRUE(Overlay().Empty());
  ASSERT_EQ(Scene().ActionCount(), 3U);
  EXPECT_EQ(Scene().Actions().back().Widths, Widths);

  int Previous = 0;
  for (const float X : {0.15F, 0.5F, 0.85F}) {
    SCOPED_TRACE(X);
    EXPECT_NEAR(RedRows(WithInk, X), RedRows(Kept, X), 1);
    EXPECT_GT(RedRows(Kept, X), Previous + 1);
    Previous = RedRows(Kept, X);
  }
  EXPECT_LE(RedRows(Kept, 0.15F), 3); // a fifth of 9 px, and a little more
  EXPECT_GE(RedRows(Kept, 0.85F), 8);

  auto NoWidths = EncodeInkProgress(Progress(2, cRed, Points, 0, 4));
  NoWidths[16] |= cInkWidths; // says widths follow, and none do
  TInkProgress Cancel = Progress(2, cRed, Points, 0, 0);
  Cancel.Cancel = true;
  auto CancelWidths = EncodeInkProgress(Cancel);
  CancelWidths[16] |= cInkWidths;
  auto EmptyWidths = EncodeInkProgress(Progress(2, cRed, Points, 0, 0));
  EmptyWidths[16] |= cInkWidths; // widths of no points
  for (const auto &Broken : {NoWidths, CancelWidths, EmptyWidths}) {
    TRemoteResource Resource(cSceneProgressHint, {}, TResourceType::rtStream, Broken);
    Form->TetheringAppProfile().OnResourceReceived(Form->TetheringAppProfile(), Resource);
    EXPECT_EQ(Resource.Status(), TResourceStatus::rsMalformed);
  }
}
