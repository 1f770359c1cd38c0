// SPDX-License-Identifier: GPL-3.0-or-later
// Every page sees the board: two drawing pages and watchers, joined through the real
// "Connect…" panel and loopback WebSockets, each keep a copy of the board from what the
// desktop tells them, and each copy equals the desktop's board after strokes, an undo, a
// reload, an opened board, a background and a clear; a watcher changes nothing.
#include "EventWait.h"
#include "UiTestSupport.h"
#include "WebTestPage.h"

#include "QrCodeView.h"
#include "board/BoardView.h"
#include "formConnect.h"
#include "formMain.h"
#include "rtl/Stream.h"
#include "scene/uScene.h"
#include "web/WebServer.h"

#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using enum TSceneActionType;

QByteArray Encode(const TSceneAction &Action) {
  TMemoryStream Stream;
  TScene::ActionToStream(Action, Stream);
  const auto Bytes = Stream.TakeBytes();
  return {reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size())};
}

TSceneAction Stroke(float Y, std::uint32_t Count = 50) {
  TSceneAction Action{saFreehand, 0, {}, Count};
  for (std::uint32_t I = 0; I < Count; ++I)
    Action.Points.push_back({0.1F + 0.8F * static_cast<float>(I) / static_cast<float>(Count), Y + 0.05F * std::sin(static_cast<float>(I) / 5)});
  return Action;
}

// A page and the board as it holds it, from every binary message it heard, in order.
struct TFollower {
  std::unique_ptr<TWebTestPage> Page;
  QByteArray Device;
  QByteArray Secret;
  TBoardPicture Board;
  std::size_t Applied = 0;
  std::vector<TViewInk> Ink;

  void Catch() {
    for (; Applied < Page->Views().size(); ++Applied) {
      const QByteArray &Bytes = Page->Views()[Applied];
      auto Message = DecodeView({reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())});
      ASSERT_TRUE(Message) << "a view message that does not decode";
      if (const auto *Progress = std::get_if<TViewInk>(&*Message))
        Ink.push_back(*Progress);
      ASSERT_TRUE(ApplyView(Board, *Message));
    }
  }
};

class TfrmMainBoardViewTest : public testing::Test {
protected:
  void SetUp() override {
    TWebOptions Web = TWebOptions::Loopback();
    Form = std::make_unique<TfrmMain>(TTetheringSettings::Loopback(), TBoardOptions{.OpenBoard = false, .PairingCode = {}, .StorePath = {}, .JournalPath = {}, .Restore = false}, nullptr, Web);
    ShowAndWait(*Form);
    Settle();
    ASSERT_NE(Form->WebServer(), nullptr);
  }

  QString Token(bool Watch) {
    Form->btnConnectClick();
    Settle();
    const char *Choice = Watch ? "rdoWatch" : "rdoDraw";
    Form->ConnectPanel()->findChild<QRadioButton *>(QString::fromLatin1(Choice))->setChecked(true);
    Settle();
    return Form->ConnectPanel()->qrWebLink().Text().section(QLatin1Char('#'), 1);
  }

  // Joins Device with the draw or the watch code, or with its secret; waits for the board.
  TFollower Join(char Device, bool Watch, QByteArray Secret = {}) {
    TFollower Follower;
    Follower.Page = std::make_unique<TWebTestPage>(Form->WebServer()->Port());
    Follower.Device = TestDevice(Device);
    Follower.Secret = Secret;
    EXPECT_TRUE(Follower.Page->WaitHello());
    if (Secret.isEmpty())
      Follower.Page->JoinWithToken(Follower.Device, Token(Watch));
    else
      Follower.Page->JoinWithSecret(Follower.Device, Secret);
    const QJsonObject Welcome = Follower.Page->WaitFor(QStringLiteral("welcome"));
    EXPECT_EQ(Welcome.value(QStringLiteral("role")).toString() == QLatin1String("watch"), Watch);
    if (Follower.Secret.isEmpty())
      Follower.Secret = Follower.Page->Secret(); // derived by both sides, never sent
    EXPECT_TRUE(Follower.Page->WaitViews(1));
    Follower.Catch();
    return Follower;
  }

  int Send(TFollower &From, const QByteArray &Bytes) {
    return Answered(From, [&] { From.Page->SendBytes(Bytes); });
  }

  int Answered(TFollower &From, const std::function<void()> &Request) {
    const std::size_t Before = From.Page->Heard().size();
    Request();
    WaitUntil([&] {
      return From.Page->Heard().size() > Before && From.Page->Heard().back().value(QStringLiteral("type")) == QLatin1String("status");
    });
    return From.Page->Heard().back().value(QStringLiteral("status")).toInt(-1);
  }

  static bool Same(const TBoardPicture &Copy, const TScene &Scene) {
    if (Copy.Actions.size() != Scene.ActionCount() || Copy.Background != Scene.ClearColor())
      return false;
    for (std::size_t I = 0; I < Copy.Actions.size(); ++I) {
      const TSceneAction &Want = Scene.Actions()[I];
      const TSceneAction &Got = Copy.Actions[I];
      if (Got.Action != Want.Action || Got.PointCount != Want.PointCount)
        return false;
      for (std::uint32_t P = 0; P < Want.PointCount; ++P)
        if (std::abs(Got.Points[P].X - Want.Points[P].X) > 1.0F / cViewGrid ||
            std::abs(Got.Points[P].Y - Want.Points[P].Y) > 1.0F / cViewGrid)
          return false;
    }
    return true;
  }

  // Waits until every follower heard all the desktop said, then checks its copy.
  void ExpectEveryoneSeesTheBoard(std::vector<TFollower *> Followers, const char *When) {
    Settle();
    const TScene &Scene = *Form->Scene();
    for (TFollower *Follower : Followers) {
      // Until its copy is the board: a count that matches on the way (a stroke, its undo,
      // another stroke) is not the end of what it will be told.
      WaitUntil([&] {
        Follower->Catch();
        return Same(Follower->Board, Scene);
      });
      SCOPED_TRACE(std::string(When) + ", page of device " + std::to_string(Follower->Device.at(0)));
      ASSERT_EQ(Follower->Board.Actions.size(), Scene.ActionCount());
      EXPECT_EQ(Follower->Board.Background, Scene.ClearColor());
      const std::vector<bool> Mine = Form->Board()->SentBy(TBoard::WebDevice(Follower->Device));
      for (std::size_t I = 0; I < Scene.ActionCount(); ++I) {
        const TSceneAction &Want = Scene.Actions()[I];
        const TSceneAction &Got = Follower->Board.Actions[I];
        EXPECT_EQ(Got.Action, Want.Action) << I;
        EXPECT_EQ(Follower->Board.Mine[I], Mine[I]) << I;
        if (Want.Action != saFreehand) {
          EXPECT_EQ(Got.Data & 0xFFFFFFFFU, Want.Data & 0xFFFFFFFFU) << I;
          continue;
        }
        ASSERT_EQ(Got.PointCount, Want.PointCount) << I;
        for (std::uint32_t P = 0; P < Want.PointCount; ++P) {
          EXPECT_NEAR(Got.Points[P].X, Want.Points[P].X, 1.0 / cViewGrid) << I << "/" << P;
          EXPECT_NEAR(Got.Points[P].Y, Want.Points[P].Y, 1.0 / cViewGrid) << I << "/" << P;
        }
      }
    }
  }

  std::unique_ptr<TfrmMain> Form;
};

TEST_F(TfrmMainBoardViewTest, TwoPagesAndWatchersSeeTheWholeBoardAndEveryChange) {
  TFollower A = Join('a', false);
  TFollower B = Join('b', false);
  TFollower Watcher = Join('w', true);
  TFollower Second = Join('v', true); // the same watch code admits any number of devices
  ASSERT_EQ(Send(A, Encode({saStrokeColor, 0xFFE53935, {}, 0})), 0);
  ASSERT_EQ(Send(A, Encode({saPenWidth, 12, {}, 0})), 0);
  ASSERT_EQ(Send(A, Encode(Stroke(0.3F))), 0);
  ASSERT_EQ(Send(B, Encode(Stroke(0.6F, 400))), 0);
  ASSERT_EQ(Send(A, Encode({saBackColor, 0xFF202020, {}, 0})), 0);
  ExpectEveryoneSeesTheBoard({&A, &B, &Watcher, &Second}, "after two pages drew");

  // A watcher's requests are refused with a status of their own, and change nothing.
  EXPECT_EQ(Send(Watcher, Encode(Stroke(0.9F))), static_cast<int>(TResourceStatus::rsWatching));
  EXPECT_EQ(Send(Watcher, Encode({saClear, 0, {}, 0})), static_cast<int>(TResourceStatus::rsWatching));
  EXPECT_EQ(Answered(Watcher, [&] { Watcher.Page->SendJson({{QStringLiteral("type"), QStringLiteral("undo-stroke")}}); }),
            static_cast<int>(TResourceStatus::rsWatching));
  EXPECT_EQ(Form->Scene()->ActionCount(), 4U);

  // B reloads: its new page is told the board, with its own stroke, so its Undo works.
  B.Page.reset();
  Settle();
  TFollower Reloaded = Join('b', false, B.Secret);
  ExpectEveryoneSeesTheBoard({&Reloaded}, "after a reload");
  EXPECT_TRUE(Reloaded.Board.Mine[3]);
  // A watcher's later joins watch too: the device was admitted to watch.
  Watcher.Page.reset();
  Settle();
  TFollower WatcherAgain = Join('w', true, Watcher.Secret);

  // A's Undo takes its stroke with its pen actions, for everyone.
  ASSERT_EQ(Answered(A, [&] { A.Page->SendJson({{QStringLiteral("type"), QStringLiteral("undo-stroke")}}); }), 0);
  ExpectEveryoneSeesTheBoard({&A, &Reloaded, &WatcherAgain, &Second}, "after A's undo");
  EXPECT_EQ(Form->Scene()->ActionCount(), 1U);

  // A board opened on the desktop reaches everyone, owned by nobody.
  Form->Board()->Replace({{saStrokeColor, 0xFF1E88E5, {}, 0}, Stroke(0.2F, 30), Stroke(0.8F, 30)}, true);
  ExpectEveryoneSeesTheBoard({&A, &Reloaded, &WatcherAgain, &Second}, "after an open");
  ASSERT_EQ(Send(Reloaded, Encode({saClear, 0, {}, 0})), 0);
  ExpectEveryoneSeesTheBoard({&A, &Reloaded, &WatcherAgain, &Second}, "after a clear");
  EXPECT_EQ(Form->Scene()->ActionCount(), 0U);
}

TEST_F(TfrmMainBoardViewTest, OthersSeeAPagesStrokeInProgressAndItsEnd) {
  TFollower A = Join('a', false);
  TFollower B = Join('b', false);
  TFollower Watcher = Join('w', true);
  const TInkProgress Progress{.Stroke = 5, .First = 0, .Color = 0xFF000000, .Width = 4, .Points = {{0.1F, 0.1F}, {0.2F, 0.2F}}};
  const auto Bytes = EncodeInkProgress(Progress);
  A.Page->SendJson({{QStringLiteral("type"), QStringLiteral("progress")},
                    {QStringLiteral("data"), QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size())).toBase64())}});
  for (TFollower *Other : {&B, &Watcher}) {
    WaitUntil([&] {
      Other->Catch();
      return !Other->Ink.empty();
    });
    ASSERT_EQ(Other->Ink.size(), 1U);
    EXPECT_EQ(Other->Ink[0].Progress, Progress);
  }
  ASSERT_EQ(Send(A, Encode(Stroke(0.3F))), 0); // its finished stroke ends the ink
  for (TFollower *Other : {&B, &Watcher}) {
    WaitUntil([&] {
      Other->Catch();
      return Other->Board.Actions.size() == 1;
    });
    const QByteArray &End = Other->Page->Views()[Other->Page->Views().size() - 2];
    EXPECT_EQ(End.at(0), static_cast<char>(TViewKind::vkInkEnd)) << "the ink ends before the stroke is told";
  }
  A.Catch();
  EXPECT_TRUE(A.Ink.empty()) << "a page is not told its own ink";
}

// A page that joins a large board is told it whole, packed off the window's thread; what the
// board does meanwhile reaches it after the whole board, in order.
TEST_F(TfrmMainBoardViewTest, EditsWhileALargeBoardIsPackedFollowIt) {
  std::vector<TSceneAction> Large;
  for (int I = 0; I < 400; ++I)
    Large.push_back(Stroke(static_cast<float>(I) / 400, 1000));
  Form->Board()->Replace(Large, true);
  TFollower A = Join('a', false);
  TFollower B;
  B.Page = std::make_unique<TWebTestPage>(Form->WebServer()->Port());
  B.Device = TestDevice('b');
  ASSERT_TRUE(B.Page->WaitHello());
  B.Page->JoinWithToken(B.Device, Token(false));
  // A draws while B's board is still being packed (400k points take milliseconds).
  WaitUntil([&] { return Form->WebServer()->Joined().size() == 2; });
  ASSERT_EQ(Send(A, Encode(Stroke(0.5F))), 0);
  ASSERT_EQ(Answered(A, [&] { A.Page->SendJson({{QStringLiteral("type"), QStringLiteral("undo-stroke")}}); }), 0);
  ASSERT_EQ(Send(A, Encode(Stroke(0.7F))), 0);
  ExpectEveryoneSeesTheBoard({&A, &B}, "after edits during a join");
  EXPECT_EQ(B.Page->Views().front().at(0), static_cast<char>(TViewKind::vkBoard));
}

} // namespace
