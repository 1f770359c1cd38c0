// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmMain admitting devices: the banner with the code over the surface, a stranger that can
// neither draw nor clear, a device admitted by its code, and the "Connect…" panel.
#include "EventWait.h"
#include "UiTestSupport.h"

#include "formConnect.h"
#include "formMain.h"
#include "link/DesktopLink.h"
#include "scene/uScene.h"
#include "ui/Viewport3D.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class TfrmMainAdmissionTest : public testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(),
                                      TBoardOptions{false, QStringLiteral("135790"), Folder.filePath("admission.json")});
    ShowAndWait(*Form);
  }

  TDesktop Find(TDesktopLink &Link) {
    TDiscoveryOptions Options;
    Options.Broadcast = false;
    Options.Targets = {{"127.0.0.1", Form->TetheringManager().DiscoveryPort()}};
    Options.Timeout = 300ms;
    const auto Desktops = Link.DiscoverAndWait(Options);
    EXPECT_EQ(Desktops.size(), 1U);
    return Desktops.empty() ? TDesktop{} : Desktops.front();
  }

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

} // namespace
