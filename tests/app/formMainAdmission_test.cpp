// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain admitting devices: the banner with the code over the surface, a stranger that can
// neither draw nor clear, a device admitted by its code, and the "Connect…" panel.
#include "EventWait.h"
#include "PatientDiscovery.h"
#include "ScopedEnvironment.h"
#include "UiTestSupport.h"

#include "DeviceName.h"
#include "LiveInk.h"
#include "WebTestPage.h"
#include "formConnect.h"
#include "formMain.h"
#include "ink/InkProgress.h"
#include "link/DesktopLink.h"
#include "web/WebServer.h"
#include "scene/uScene.h"
#include "ui/Viewport3D.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

namespace {

using namespace std::chrono_literals;

/// Bounds on waits for what the desktop does at once: generous, for sanitizer builds on a busy
/// machine; a passing wait ends as soon as it holds.
constexpr auto cPatience = 10000ms;

/// The desktop of Form, as Link discovers it on loopback.
TDesktop FindDesktop(TfrmMain &Form, TDesktopLink &Link) {
  TDiscoveryOptions Options;
  Options.Broadcast = false;
  Options.Targets = {{"127.0.0.1", Form.TetheringManager().DiscoveryPort()}};
  Options.Timeout = 300ms;
  const auto Desktops = DiscoverPatiently(Link, Options);
  EXPECT_EQ(Desktops.size(), 1U);
  return Desktops.empty() ? TDesktop{} : Desktops.front();
}

class TfrmMainAdmissionTest : public testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(),
                                      TBoardOptions{.OpenBoard = false, .PairingCode = QStringLiteral("135790"), .StorePath = Folder.filePath("admission.json"), .JournalPath = {}, .Restore = false});
    ShowAndWait(*Form);
  }

  TDesktop Find(TDesktopLink &Link) { return FindDesktop(*Form, Link); }

  QTemporaryDir Folder;
  std::unique_ptr<TfrmMain> Form;
};

TEST_F(TfrmMainAdmissionTest, AStrangerSeesTheBannerButCanNeitherDrawNorClearUntilItAnswersTheCode) {
  TDesktopLink Admitted("first pad", Folder.filePath("first.json"));
  const TDesktop Desktop = Find(Admitted);
  ASSERT_EQ(Admitted.Connect(Desktop, "135790"), TConnectResult::crConnected);
  ASSERT_TRUE(Admitted.Send({TSceneActionType::saFreehand, 0, {{0.1F, 0.1F}, {0.9F, 0.9F}}, 2}).Applied());
  ASSERT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 1; }));

  TDesktopLink Stranger("second pad", Folder.filePath("second.json"));
  ASSERT_EQ(Stranger.Connect(Find(Stranger)), TConnectResult::crNeedsCode);
  ASSERT_TRUE(WaitUntil([&] { return Form->lblAdmission().isVisible(); }));
  EXPECT_TRUE(Form->lblAdmission().text().contains("135 790")) << Form->lblAdmission().text().toStdString();
  EXPECT_TRUE(Form->lblAdmission().text().contains("second pad"));
  // A strip along the surface's top edge, over it and not in the bar.
  const QRect Banner = Form->lblAdmission().geometry();
  const QRect Surface = Form->viewport().geometry();
  EXPECT_EQ(Banner.top(), Surface.top());
  EXPECT_EQ(Banner.width(), Surface.width());
  EXPECT_LT(Banner.height(), Surface.height() / 4);

  // In full screen the bar goes and the banner follows the surface to the screen's top.
  Form->btnFullScreenClick();
  ASSERT_TRUE(WaitUntil([&] { return Form->viewport().geometry().top() == 0; }));
  EXPECT_TRUE(Form->lblAdmission().isVisible());
  EXPECT_EQ(Form->lblAdmission().geometry().top(), 0);
  EXPECT_EQ(Form->lblAdmission().width(), Form->viewport().width());

  const auto Refused = Stranger.Send({TSceneActionType::saClear, 0, {}, 0});
  EXPECT_EQ(Refused.Status, TResourceStatus::rsNotAdmitted);
  Stranger.Unpair();
  WaitUntil([] { return false; }, 300ms);
  EXPECT_EQ(Form->Scene()->ActionCount(), 1U) << "a stranger's unpair cleared the drawing";

  // Answered: the banner goes and the device draws.
  TDesktopLink Answering("second pad", Folder.filePath("second.json"));
  const TDesktop Again = Find(Answering);
  ASSERT_EQ(Answering.Connect(Again, "111111"), TConnectResult::crWrongCode);
  EXPECT_EQ(Answering.TriesLeft(), 4);
  ASSERT_EQ(Answering.AnswerCode("135790"), TConnectResult::crConnected);
  ASSERT_TRUE(WaitUntil([&] { return !Form->lblAdmission().isVisible(); }));
  EXPECT_TRUE(Answering.Send({TSceneActionType::saUndo, 0, {}, 0}).Applied());
  ASSERT_TRUE(WaitUntil([&] { return Form->Scene()->ActionCount() == 0; }));
}

TEST_F(TfrmMainAdmissionTest, TheConnectPanelListsAdmittedDevicesForgetsThemAndOpensTheBoard) {
  // "Connect…" at the bar's right end; "Full Screen" keeps its place and size.
  EXPECT_EQ(Form->btnFullScreen().geometry(), QRect(0, 0, 89, 49));
  EXPECT_EQ(Form->btnConnect().geometry(), QRect(Form->pnlControl().width() - 89, 0, 89, 49));
  EXPECT_EQ(Form->pnlControl().height(), 49);

  TDesktopLink Link("panel pad", Folder.filePath("panel.json"));
  ASSERT_EQ(Link.Connect(Find(Link), "135790"), TConnectResult::crConnected);
  QTest::mouseClick(&Form->btnConnect(), Qt::LeftButton);
  ASSERT_NE(Form->ConnectPanel(), nullptr);
  TfrmConnect &Panel = *Form->ConnectPanel();
  EXPECT_TRUE(Panel.isVisible());
  EXPECT_FALSE(Panel.isModal());
  struct {
    QListWidget *lstConnected, *lstAdmitted;
    QLabel *lblPorts;
    QPushButton *btnForget;
    QCheckBox *chkOpenBoard;
  } Ui{Panel.findChild<QListWidget *>("lstConnected"), Panel.findChild<QListWidget *>("lstAdmitted"),
       Panel.findChild<QLabel *>("lblPorts"), Panel.findChild<QPushButton *>("btnForget"),
       Panel.findChild<QCheckBox *>("chkOpenBoard")};
  ASSERT_TRUE(Ui.lstConnected && Ui.lstAdmitted && Ui.lblPorts && Ui.btnForget && Ui.chkOpenBoard);
  ASSERT_TRUE(WaitUntil([&] { return Ui.lstConnected->count() == 1; }));
  EXPECT_TRUE(Ui.lblPorts->text().contains(QString::number(Form->TetheringManager().TcpPort())));
  ASSERT_EQ(Ui.lstAdmitted->count(), 1);
  EXPECT_EQ(Ui.lstAdmitted->item(0)->text(), "panel pad");

  Ui.lstAdmitted->setCurrentRow(0);
  QTest::mouseClick(Ui.btnForget, Qt::LeftButton);
  EXPECT_EQ(Ui.lstAdmitted->count(), 0);
  EXPECT_TRUE(Form->Gate().Store().Devices().empty());

  EXPECT_FALSE(Form->Gate().OpenBoard());
  Ui.chkOpenBoard->click();
  EXPECT_TRUE(Form->Gate().OpenBoard());
  TDesktopLink Anyone("anyone", Folder.filePath("anyone.json"));
  EXPECT_EQ(Anyone.Connect(Find(Anyone)), TConnectResult::crConnected);
  Ui.chkOpenBoard->click(); // the setting is kept across runs: leave it off
  EXPECT_FALSE(Form->Gate().OpenBoard());
}

// A name comes from the network: what the screen shows of it is cleaned and cut, whole
// characters only.
TEST(ShownDeviceName, TakesOutControlAndDirectionCharactersAndCutsWholeCharacters) {
  const QString Family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // woman ZWJ girl
  const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");                            // outside the BMP
  const struct {
    const char *What;
    QString Name, Shown;
  } Cases[] = {
      {"a plain name", "Anna's phone", "Anna's phone"},
      {"controls are spaces, runs of space one", QString::fromUtf8("a\tb\n\nc\x07 \x1B[31md\u2028e"), "a b c [31md e"},
      {"an override that would turn the text round", QString::fromUtf8("\u202Eenohp\u202C s'nnA"), "enohp s'nnA"},
      {"isolates, embeddings and marks", QString::fromUtf8("\u2067pad\u2069\u200F\u202Bx\u061C\uFEFF"), "padx"},
      {"an emoji's joiner stays", Family + " pad", Family + " pad"},
      {"forty characters stay whole", QString(40, 'w'), QString(40, 'w')},
      {"a longer name is cut to forty with the ellipsis", QString(41, 'w'), QString(39, 'w') + QChar(0x2026)},
      {"the cut never splits a character", QString(38, 'a') + Smile + "bcd", QString(38, 'a') + Smile + QChar(0x2026)},
      {"the cut never leaves an accent behind", QString(38, 'a') + QString::fromUtf8("e\u0301") + "bcd",
       QString(38, 'a') + QString::fromUtf8("e\u0301") + QChar(0x2026)},
      {"nothing printable", QString::fromUtf8("\u202E\x01\n\u2066"), ""},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    EXPECT_EQ(ShownDeviceName(Case.Name).toStdString(), Case.Shown.toStdString());
  }
}

// Characters that would turn text round, hide part of it or start a line never reach the
// banner or the panel, wherever the name came from.
bool Clean(const QString &Text) {
  return std::none_of(Text.begin(), Text.end(), [](QChar Char) {
    return Char.category() == QChar::Other_Control || Char.category() == QChar::Other_Format;
  });
}

// Several devices wait at once, each on its own line; the presenter dismisses one, and only
// its request goes (the device must ask again, which shows its code again).
TEST_F(TfrmMainAdmissionTest, TheBannerListsEveryRequestAndEachCanBeDismissed) {
  TDesktopLink First("first pad", Folder.filePath("first.json"));
  ASSERT_EQ(First.Connect(Find(First)), TConnectResult::crNeedsCode);
  // Another machine's request: one address has one request at a time.
  ASSERT_EQ(Form->Gate().Ask(QStringLiteral("10.0.0.2"), QByteArray(16, 'b'), QStringLiteral("second pad")).Status,
            TAdmissionStatus::asCodeShown);
  const auto Lines = [&] { return Form->lblAdmission().text().split(QLatin1Char('\n')); };
  ASSERT_TRUE(WaitUntil([&] { return Lines().size() == 2; })) << Form->lblAdmission().text().toStdString();
  EXPECT_TRUE(Lines()[0].contains("first pad") && Lines()[1].contains("second pad"))
      << Form->lblAdmission().text().toStdString();
  Settle();
  auto Buttons = Form->lblAdmission().findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(Buttons.size(), 2);
  std::sort(Buttons.begin(), Buttons.end(), [](auto *A, auto *B) { return A->y() < B->y(); });
  EXPECT_GT(Buttons[0]->x(), Form->lblAdmission().width() / 2) << "the button is not at its line's end";
  QTest::mouseClick(Buttons[0], Qt::LeftButton);

  ASSERT_TRUE(WaitUntil([&] { return Lines().size() == 1; })) << Form->lblAdmission().text().toStdString();
  EXPECT_TRUE(Lines()[0].contains("second pad"));
  const auto Waiting = Form->Gate().PendingCodes();
  ASSERT_EQ(Waiting.size(), 1U) << "the dismissed request still waits for its answer";
  EXPECT_EQ(Waiting[0].DeviceId, QByteArray(16, 'b'));
  ASSERT_TRUE(Form->Gate().Withdraw(QByteArray(16, 'b')));
  ASSERT_TRUE(WaitUntil([&] { return !Form->lblAdmission().isVisible(); })) << "the last code stays on the screen";
}

TEST_F(TfrmMainAdmissionTest, AHostileNameIsShownCleanedAndCutOnTheBannerAndInThePanel) {
  // As long as a greeting carries (128 bytes): an override, controls and isolates in it.
  const std::string Hostile = "Bob\u202E's\a pad\u2067\n" + std::string(100, 'W');
  const QString Shown = QStringLiteral("Bob's pad ") + QString(29, 'W') + QChar(0x2026);
  TDesktopLink Link(Hostile, Folder.filePath("hostile.json"));
  ASSERT_EQ(Link.Connect(Find(Link)), TConnectResult::crNeedsCode);
  ASSERT_TRUE(WaitUntil([&] { return Form->lblAdmission().isVisible(); }));
  const QString Banner = Form->lblAdmission().text();
  EXPECT_TRUE(Clean(Banner)) << Banner.toStdString();
  EXPECT_TRUE(Banner.contains(QStringLiteral("\u201cBob's pad "))) << Banner.toStdString();
  EXPECT_LE(Banner.count(QLatin1Char('W')), 29) << Banner.toStdString();
  ASSERT_EQ(Link.AnswerCode("135790"), TConnectResult::crConnected);

  QTest::mouseClick(&Form->btnConnect(), Qt::LeftButton);
  auto *Connected = Form->ConnectPanel()->findChild<QListWidget *>("lstConnected");
  auto *Admitted = Form->ConnectPanel()->findChild<QListWidget *>("lstAdmitted");
  ASSERT_TRUE(Connected && Admitted);
  ASSERT_EQ(Admitted->count(), 1);
  EXPECT_EQ(Admitted->item(0)->text().toStdString(), Shown.toStdString());
  ASSERT_TRUE(WaitUntil([&] { return Connected->count() == 1; }));
  EXPECT_TRUE(Connected->item(0)->text().startsWith(Shown)) << Connected->item(0)->text().toStdString();
}

// A desktop whose admitted devices cannot be written says so in the bar, and still admits
// devices for the run.
TEST(TfrmMainAdmissionStore, ADesktopThatCannotKeepItsAdmittedDevicesSaysSoInTheBar) {
  QTemporaryDir Folder;
  QFile Blocker(Folder.filePath("blocker")); // a file where the folder should be
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  const QString Path = Folder.filePath("blocker/tolvane-desktop/admission.json");
  TfrmMain Form(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = false, .PairingCode = QStringLiteral("135790"), .StorePath = Path, .JournalPath = {}, .Restore = false});
  ShowAndWait(Form);
  const QString Says = QStringLiteral("cannot keep the admitted devices in %1: Not a directory").arg(Path);
  EXPECT_TRUE(Form.lblWhere().text().contains(Says)) << Form.lblWhere().text().toStdString();

  TDesktopLink Link("pad", Folder.filePath("pad.json"));
  const TDesktop Desktop = FindDesktop(Form, Link);
  ASSERT_EQ(Link.Connect(Desktop, "135790"), TConnectResult::crConnected);
  ASSERT_TRUE(WaitUntil([&] { return Form.lblWhere().text().contains(QLatin1String("1 device connected")); }));
  EXPECT_TRUE(Form.lblWhere().text().contains(Says)) << Form.lblWhere().text().toStdString();
}

/// Whether a file is there, and when it last changed.
std::optional<QDateTime> Stamp(const QString &Path) {
  const QFileInfo Info(Path);
  return Info.exists() ? std::optional(Info.lastModified()) : std::nullopt;
}

// With neither HOME nor XDG_CONFIG_HOME Qt would keep the desktop's files in /.config, which
// is nobody's: the desktop keeps nothing, says so in one line, and works for the run.
TEST(TfrmMainAdmissionStore, WithoutAConfigFolderNothingIsKeptAndTheDesktopStillWorks) {
  const TScopedEnvironment Nowhere{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  // Where Qt would put them: the settings, and the admitted devices.
  const QStringList Fallbacks{QSettings().fileName(), QDir::homePath() + QStringLiteral("/.config/tolvane-desktop/admission.json")};
  std::vector<std::optional<QDateTime>> Before;
  for (const QString &Path : Fallbacks)
    Before.push_back(Stamp(Path));

  testing::internal::CaptureStderr();
  auto Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = false, .PairingCode = QStringLiteral("135790"), .StorePath = TDeviceStore::DefaultPath(), .JournalPath = {}, .Restore = false});
  ShowAndWait(*Form);
  const std::string Said = testing::internal::GetCapturedStderr();
  const std::string Line = "TolvaneTests: neither HOME nor XDG_CONFIG_HOME is set: nothing is kept after this run\n";
  const auto At = Said.find(Line);
  EXPECT_NE(At, std::string::npos) << Said;
  EXPECT_EQ(Said.find("nothing is kept", At + Line.size()), std::string::npos) << "said more than once: " << Said;

  // A device is admitted for the run; "Anyone may draw" holds for the run.
  QTemporaryDir Folder;
  TDesktopLink Link("pad", Folder.filePath("pad.json"));
  const TDesktop Desktop = FindDesktop(*Form, Link);
  ASSERT_EQ(Link.Connect(Desktop, "135790"), TConnectResult::crConnected);
  EXPECT_EQ(Form->Gate().Store().Devices().size(), 1U);
  Form->btnConnectClick();
  Form->ConnectPanel()->findChild<QCheckBox *>("chkOpenBoard")->click();
  EXPECT_TRUE(Form->Gate().OpenBoard());
  Form.reset();
  Settle();
  for (qsizetype Index = 0; Index < Fallbacks.size(); ++Index)
    EXPECT_EQ(Stamp(Fallbacks[Index]), Before[static_cast<std::size_t>(Index)]) << Fallbacks[Index].toStdString();
}

// Forget ends what the device has open at once, on the LAN and in its page, with its stroke
// in progress: it is told, and nothing it sends is drawn any more. Another device draws on.
TEST(TfrmMainAdmissionForget, ForgettingADeviceEndsItsSessionsAtOnceWithItsInk) {
  QTemporaryDir Folder;
  TWebOptions Web = TWebOptions::Loopback();
  TfrmMain Form(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = false, .PairingCode = QStringLiteral("135790"), .StorePath = Folder.filePath("admission.json"), .JournalPath = {}, .Restore = false},
                nullptr, Web);
  ShowAndWait(Form);
  TInkOverlay &Ink = Form.LiveInk().Overlay();
  const TInkProgress Progress{1, 0, 0xFFFF0000, 5, false, {{0.1F, 0.1F}, {0.2F, 0.2F}, {0.3F, 0.3F}}};
  const TSceneAction Stroke{TSceneActionType::saFreehand, 0, {{0.1F, 0.5F}, {0.9F, 0.5F}}, 2};

  // A laptop admitted by its code, and a phone's page joined with the panel's token, both
  // with a stroke in progress.
  TDesktopLink Laptop("laptop", Folder.filePath("laptop.json"));
  const TDesktop Desktop = FindDesktop(Form, Laptop);
  ASSERT_EQ(Laptop.Connect(Desktop, "135790"), TConnectResult::crConnected);
  bool LaptopEnded = false;
  Laptop.OnConnectionLost = [&] { LaptopEnded = true; };
  const std::string LaptopInk = Form.LanDeviceOf(Form.TetheringManager().PairedManagers().at(0).ManagerIdentifier);
  ASSERT_TRUE(Laptop.SendProgress(Progress).Applied());

  Form.btnConnectClick();
  Settle();
  TWebTestPage Page(Form.WebServer()->Port());
  ASSERT_TRUE(Page.WaitHello());
  Page.JoinWithToken(TestDevice(7), Form.WebServer()->Token().value_or(QString()));
  ASSERT_FALSE(Page.WaitFor(QStringLiteral("welcome")).isEmpty());
  const std::vector<std::uint8_t> Raw = EncodeInkProgress(Progress);
  Page.SendJson({{QStringLiteral("type"), QStringLiteral("progress")},
                 {QStringLiteral("data"),
                  QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(Raw.data()), static_cast<qsizetype>(Raw.size())).toBase64())}});
  const std::string PageInk = TBoard::WebDevice(TestDevice(7));
  ASSERT_TRUE(WaitUntil([&] { return Ink.PointCount(PageInk) == 3 && Ink.PointCount(LaptopInk) == 3; }, cPatience));
  ASSERT_EQ(Form.Gate().Store().Devices().size(), 2U);

  auto *Admitted = Form.ConnectPanel()->findChild<QListWidget *>("lstAdmitted");
  ASSERT_NE(Admitted, nullptr);
  for (int Row = 0; Row < Admitted->count(); ++Row)
    if (Admitted->item(Row)->data(Qt::UserRole).toByteArray() == TestDevice(7))
      Admitted->setCurrentRow(Row);
  QTest::mouseClick(Form.ConnectPanel()->findChild<QPushButton *>("btnForget"), Qt::LeftButton);
  EXPECT_EQ(Ink.PointCount(PageInk), 0U) << "the forgotten page's ink stayed";
  EXPECT_TRUE(Form.WebServer()->Joined().empty());
  const QJsonObject Refused = Page.WaitFor(QStringLiteral("refused"));
  EXPECT_EQ(Refused.value(QStringLiteral("reason")).toString().toStdString(), "forgotten");
  EXPECT_TRUE(Refused.value(QStringLiteral("text")).toString().contains(QLatin1String("scan its QR code again")));
  EXPECT_TRUE(Page.WaitClosed());
  EXPECT_EQ(Ink.PointCount(LaptopInk), 3U);
  ASSERT_TRUE(Laptop.Send(Stroke).Applied()) << "the device not forgotten was cut off";
  EXPECT_EQ(Form.Scene()->ActionCount(), 1U);

  ASSERT_TRUE(Laptop.SendProgress({2, 0, 0xFFFF0000, 5, false, {{0.5F, 0.5F}}}).Applied());
  QTest::mouseClick(Form.ConnectPanel()->findChild<QPushButton *>("btnForgetAll"), Qt::LeftButton);
  EXPECT_TRUE(Ink.Empty()) << "the forgotten laptop's ink stayed";
  EXPECT_TRUE(Form.TetheringManager().PairedManagers().empty());
  EXPECT_TRUE(Form.lblWhere().text().contains(QLatin1String("waiting for a device"))) << Form.lblWhere().text().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return LaptopEnded; }, cPatience)) << "the laptop was not told";
  EXPECT_FALSE(Laptop.Connected());
  EXPECT_FALSE(Laptop.Send(Stroke).Applied());
  Settle();
  EXPECT_EQ(Form.Scene()->ActionCount(), 1U) << "a forgotten device's stroke was drawn";
}

} // namespace
