// SPDX-License-Identifier: GPL-3.0-or-later
// An untrusted LAN peer against a desktop: each misbehaviour is dropped or closed on its own,
// and a well-behaved client paired beforehand still gets its resources through.
#include "TetherPeer.h"

#include "rtl/Stream.h"
#include "tether/DeliveryRecord.h"
#include "tether/Protocol.h"
#include "tether/TetherCore.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace TetherProtocol;

namespace {

// A raw TLS socket to the desktop, driven from the test's thread; a plain one, as a client of
// before encrypted sessions opens.
struct TRawPeer {
  /// From names the loopback address the connection comes from, as another host would.
  explicit TRawPeer(std::uint16_t Port, const char *From = "127.0.0.1", bool Plain = false) {
    Socket = std::make_unique<QSslSocket>();
    if (!Plain) {
      Connected = ConnectTls(*Socket, Port, QString::fromLatin1(From));
      return;
    }
    Socket->bind(QHostAddress(QString::fromLatin1(From)), 0);
    Socket->connectToHost(QHostAddress::LocalHost, Port);
    Connected = Socket->waitForConnected(static_cast<int>(cWait.count()));
  }
  void Send(const TBytes &Bytes) {
    Socket->write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
    Socket->waitForBytesWritten(static_cast<int>(cWait.count()));
  }
  /// True once the desktop has closed the socket.
  bool WaitClosed() {
    return WaitFor([&] {
      Socket->waitForReadyRead(1);
      Socket->readAll();
      return Socket->state() == QAbstractSocket::UnconnectedState;
    });
  }
  /// The body of the next frame of Type the desktop sends, past any others; none in the wait.
  std::optional<TBytes> Next(TFrameType Type) { return NextFrameOf(*Socket, Buffer, Type); }
  std::unique_ptr<QSslSocket> Socket;
  bool Connected = false;
  TBytes Buffer; ///< what arrived and is not framed yet
};

TBytes Hello() { return EncodeGreeting(TFrameType::ftHello, {{RandomId(), 0, "raw", {}}, {}}); }

TBytes Concat(TBytes A, const TBytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TBytes HeaderOf(TFrameType Type, std::uint32_t Length) {
  TBytes Bytes{static_cast<std::uint8_t>(Type), 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(Bytes.data() + 4, &Length, 4);
  return Bytes;
}

// Misbehaviours that end with the desktop closing the offender's socket.
struct TClosingCase {
  const char *Name;
  TBytes Bytes; ///< sent after connecting; empty: say nothing at all
  bool Plain = false; ///< sent on the bare TCP connection, in place of the TLS handshake
};

void PrintTo(const TClosingCase &Case, std::ostream *Out) { *Out << Case.Name; }

std::vector<TClosingCase> ClosingCases() {
  TBytes Garbage(300);
  for (std::size_t i = 0; i < Garbage.size(); ++i)
    Garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // A resource whose inner value length disagrees with its frame's length.
  TBytes BadResource = EncodeResourceHead(1, {}, {}, TResourceType::rtStream, "SceneUpdate", 4);
  BadResource[BadResource.size() - 4] = 3;
  BadResource = Concat(Concat(Hello(), BadResource), TBytes{1, 2, 3, 4});
  TBytes CutGreeting = Hello();
  CutGreeting.resize(20);
  return {
      {"silent", {}},
      {"garbage", Garbage},
      {"oversized greeting", HeaderOf(TFrameType::ftHello, cMaxGreetingBody + 1)},
      {"resource before the greeting", EncodeResourceHead(1, {}, {}, TResourceType::rtStream, "", 0)},
      {"greeting cut off", CutGreeting},
      {"oversized resource", Concat(Hello(), HeaderOf(TFrameType::ftResource, cMaxResourceBody + 1))},
      {"malformed resource", BadResource},
      {"second greeting", Concat(Hello(), Hello())},
      // In place of the TLS handshake: nothing, junk, a TLS record of junk, a ClientHello
      // that stops (the greeting deadline closes it), a plain greeting's header that stops.
      {"silent before the handshake", {}, true},
      {"garbage before the handshake", Garbage, true},
      {"a TLS record of junk", Concat({0x16, 0x03, 0x01, 0x01, 0x2C}, Garbage), true},
      {"a ClientHello cut off", {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xFC, 0x03, 0x03}, true},
      {"a plain greeting cut off", CutGreeting, true},
  };
}

class TetherRobustness : public ::testing::TestWithParam<TClosingCase> {};

TEST_P(TetherRobustness, TheOffenderIsClosedAndTheGoodClientCarriesOn) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  const auto To = Client.FirstRemote();

  TRawPeer Offender(Desktop.Manager.TcpPort(), "127.0.0.1", GetParam().Plain);
  ASSERT_TRUE(Offender.Connected);
  if (!GetParam().Bytes.empty())
    Offender.Send(GetParam().Bytes);
  EXPECT_TRUE(Client.SendUpdates(To, 5));
  EXPECT_TRUE(Offender.WaitClosed());
  EXPECT_TRUE(Client.SendUpdates(To, 5, 5));

  ASSERT_TRUE(WaitFor([&] { return Desktop.Received().size() == 10; }));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Desktop.Received()[i].Bytes, "update " + std::to_string(i));
  // An offender that greeted first is a lost connection; the client stays paired throughout.
  EXPECT_EQ(Client.Lost, 0);
  const auto Paired = Desktop.Manager.PairedManagers();
  ASSERT_EQ(Paired.size(), 1u);
  EXPECT_EQ(Paired[0].ManagerIdentifier, Client.Manager.Identifier());
}

INSTANTIATE_TEST_SUITE_P(Offenders, TetherRobustness, ::testing::ValuesIn(ClosingCases()),
                         CaseName<::testing::TestParamInfo<TClosingCase>>);

TEST(TetherRobustnessMore, AFrameCutOffMidwayEndsOnlyThatSession) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Good;
  TPeer Broken;
  ASSERT_TRUE(Good.PairAndConnect(Desktop));
  ASSERT_TRUE(Broken.PairAndConnect(Desktop));

  // A paired peer that dies inside a frame: the desktop sees a lost connection, nothing more.
  TRawPeer Raw(Desktop.Manager.TcpPort());
  ASSERT_TRUE(Raw.Connected);
  auto Partial = Concat(Hello(), EncodeResourceHead(1, {}, {}, TResourceType::rtStream, "SceneUpdate", 1000));
  Partial.resize(Partial.size() + 100);
  Raw.Send(Partial);
  ASSERT_TRUE(WaitFor([&] { return Desktop.Manager.PairedManagers().size() == 3; }));
  Raw.Socket->abort();
  ASSERT_TRUE(WaitFor([&] { return Desktop.Lost == 1; }));

  EXPECT_TRUE(Good.SendUpdates(Good.FirstRemote(), 3));
  EXPECT_TRUE(Broken.SendUpdates(Broken.FirstRemote(), 3, 3));
  ASSERT_TRUE(WaitFor([&] { return Desktop.Received().size() == 6; }));
  EXPECT_EQ(Desktop.UnPairs, 0);
}

TEST(TetherRobustnessMore, BeforeItsGreetingAPeerCanStartNothingButAGreeting) {
  // A greeting deadline far past the wait: what closes the offender is its header alone.
  auto Settings = TestSettings();
  Settings.Timeouts.Greeting = cWait * 4;
  TDesktopThread DesktopThread(Settings);
  TDesktop &Desktop = *DesktopThread;
  for (const auto Type : {TFrameType::ftResource, TFrameType::ftPing, TFrameType::ftConnect, TFrameType::ftWelcome}) {
    SCOPED_TRACE(static_cast<int>(Type));
    TRawPeer Raw(Desktop.Manager.TcpPort());
    ASSERT_TRUE(Raw.Connected);
    Raw.Send(HeaderOf(Type, std::min<std::uint32_t>(MaxBodyOf(Type), 1000)));
    EXPECT_TRUE(Raw.WaitClosed());
  }
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  EXPECT_TRUE(Client.SendUpdates(Client.FirstRemote(), 3));
}

TEST(TetherRobustnessMore, AFloodOfConnectionsBeyondTheCapLeavesTheClientAlone) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  const auto To = Client.FirstRemote();

  std::vector<std::unique_ptr<TRawPeer>> Flood;
  for (int i = 0; i < 30; ++i)
    Flood.push_back(std::make_unique<TRawPeer>(Desktop.Manager.TcpPort()));
  EXPECT_TRUE(Client.SendUpdates(To, 10));
  // Those over the cap (8, the client included) are closed at once; the rest at the deadline.
  EXPECT_TRUE(WaitFor([&] {
    return std::all_of(Flood.begin(), Flood.end(), [](const auto &Raw) { return Raw->WaitClosed(); });
  }));
  EXPECT_TRUE(Client.SendUpdates(To, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return Desktop.Received().size() == 20; }));

  // With the flood gone, a new client is welcome again.
  TPeer Late;
  EXPECT_TRUE(Late.PairAndConnect(Desktop));
}

TEST(TetherRobustnessMore, GarbageDatagramsAreDroppedAndDiscoveryStillAnswers) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  QUdpSocket Udp;
  ASSERT_TRUE(Udp.bind(QHostAddress::LocalHost, 0));
  const QByteArray Junk[] = {QByteArray(), QByteArray("TVLD"), QByteArray(2000, 'x'),
                             QByteArray("TVLD\x01\x02\x00\x00", 8), QByteArray(24, '\0')};
  for (const auto &Bytes : Junk)
    Udp.writeDatagram(Bytes, QHostAddress::LocalHost, Desktop.Manager.DiscoveryPort());
  // A reply sent to the desktop's port is not a probe: nothing comes back.
  const auto Reply = EncodeReply({{1}, 1, "fake", {}});
  Udp.writeDatagram(reinterpret_cast<const char *>(Reply.data()), static_cast<qint64>(Reply.size()),
                    QHostAddress::LocalHost, Desktop.Manager.DiscoveryPort());
  WaitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(Udp.hasPendingDatagrams());

  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  EXPECT_TRUE(Client.SendUpdates(Client.FirstRemote(), 3));
}

TEST(TetherRobustnessMore, AGreetingOfAnotherVersionIsRefusedWithOurs) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  // Clients of before encrypted sessions greet in plain: they hear the refusal in plain, which
  // they read as "update". A newer client greets over TLS and hears it there.
  const struct {
    const char *Name;
    std::uint8_t Version;
    bool Plain;
  } Cases[] = {
      {"the first version, whose acknowledgements meant queued", 1, true},
      {"the last version before encrypted sessions", 3, true},
      {"this version, but not encrypted", cVersion, true},
      {"a newer version", cVersion + 1, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRawPeer Raw(Desktop.Manager.TcpPort(), "127.0.0.1", Case.Plain);
    ASSERT_TRUE(Raw.Connected);
    auto Greeting = Hello();
    Greeting[cFrameHeaderSize + 4] = Case.Version;
    Raw.Send(Greeting);
    TBytes Answer;
    ASSERT_TRUE(WaitFor([&] {
      Raw.Socket->waitForReadyRead(1);
      const auto Bytes = Raw.Socket->readAll();
      Answer.insert(Answer.end(), Bytes.begin(), Bytes.end());
      return Answer.size() >= cFrameHeaderSize + 2;
    }));
    const auto Frame = ParseFrame(Answer);
    ASSERT_EQ(Frame.Status, TFrameStatus::fsComplete);
    ASSERT_EQ(Frame.Frame.Type, TFrameType::ftRefuse);
    const auto Refusal = DecodeRefuse(Frame.Frame.Body);
    ASSERT_TRUE(Refusal);
    EXPECT_EQ(Refusal->Reason, TRefuseReason::rrVersion);
    EXPECT_EQ(Refusal->Version, cVersion);
    EXPECT_TRUE(Raw.WaitClosed());
  }
}

} // namespace

namespace {

// --- Peers that would keep an honest client out or make the desktop hoard memory ----------

// The loopback address of the i-th other host.
QByteArray HostAddress(int i) { return "127.0.1." + QByteArray::number(i + 1); }

// A greeting, then a connection to the desktop's profile, as a paired client's would be.
TBytes Paired(const TDesktop &Desktop, const TWireId &Profile) {
  return Concat(Hello(), EncodeConnect({{Profile, "Tolvane", "raw"}, IdFromText(Desktop.Profile.Info().ProfileIdentifier)}));
}

struct THostileCase {
  const char *Name;
  std::function<void(TTetheringSettings &)> Tune; ///< the desktop's settings for the case
  /// Starts the attack; the peers it opens live in Peers until the case ends.
  std::function<void(TDesktop &Desktop, std::vector<std::unique_ptr<TRawPeer>> &Peers)> Attack;
  /// What must hold once the honest client is done; empty: nothing more.
  std::function<void(TDesktop &Desktop, std::vector<std::unique_ptr<TRawPeer>> &Peers)> Check;
};

void PrintTo(const THostileCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Paired peers that only ever ping, each from a host of its own, filling every slot.
void PingingPeers(TDesktop &Desktop, std::vector<std::unique_ptr<TRawPeer>> &Peers, int Count, bool SameHost) {
  for (int i = 0; i < Count; ++i) {
    Peers.push_back(std::make_unique<TRawPeer>(Desktop.Manager.TcpPort(), SameHost ? "127.0.0.1" : HostAddress(i).constData()));
    Peers.back()->Send(Concat(Hello(), EncodeEmpty(TFrameType::ftPing)));
  }
  ASSERT_TRUE(WaitFor([&] { return Desktop.Manager.PairedManagers().size() == static_cast<std::size_t>(Count); }));
}

std::vector<THostileCase> HostileCases() {
  return {
      {"paired peers pinging in every slot", [](TTetheringSettings &) {},
       [](TDesktop &Desktop, auto &Peers) { PingingPeers(Desktop, Peers, 8, false); }, {}},
      {"paired peers from the address of the client", [](TTetheringSettings &) {},
       [](TDesktop &Desktop, auto &Peers) { PingingPeers(Desktop, Peers, 4, true); }, {}},
      {"silent connections in every slot", [](TTetheringSettings &S) { S.Timeouts.Greeting = cWait * 4; },
       [](TDesktop &Desktop, auto &Peers) {
         for (int i = 0; i < 8; ++i)
           Peers.push_back(std::make_unique<TRawPeer>(Desktop.Manager.TcpPort(), HostAddress(i).constData()));
       },
       {}},
      {"a paired peer trickling a frame a byte at a time",
       [](TTetheringSettings &S) { S.Timeouts.Request = std::chrono::milliseconds(300); },
       [](TDesktop &Desktop, auto &Peers) {
         Peers.push_back(std::make_unique<TRawPeer>(Desktop.Manager.TcpPort(), "127.0.1.1"));
         auto &Raw = *Peers.back();
         Raw.Send(Hello());
         const auto Ping = EncodeEmpty(TFrameType::ftPing);
         // Each byte is a sign of life to a timer that counts bytes; one frame takes 1.6 s.
         for (std::size_t i = 0; i < Ping.size() && Raw.Socket->state() == QAbstractSocket::ConnectedState; ++i) {
           Raw.Send(TBytes{Ping[i]});
           WaitFor([] { return false; }, std::chrono::milliseconds(200));
         }
       },
       [](TDesktop &, auto &Peers) { EXPECT_TRUE(Peers.front()->WaitClosed()); }},
      {"a prober flooding discovery from another host", [](TTetheringSettings &) {},
       [](TDesktop &Desktop, auto &) {
         QUdpSocket Prober;
         ASSERT_TRUE(Prober.bind(QHostAddress("127.0.1.1"), 0));
         const auto Probe = EncodeProbe(RandomId());
         for (int i = 0; i < 200; ++i)
           Prober.writeDatagram(reinterpret_cast<const char *>(Probe.data()), static_cast<qint64>(Probe.size()),
                                QHostAddress::LocalHost, Desktop.Manager.DiscoveryPort());
         WaitFor([] { return false; }, std::chrono::milliseconds(50));
       },
       {}},
      {"megabytes under an ignored hint while the handler lags",
       [](TTetheringSettings &S) {
         S.MaxQueuedPerSession = 1u << 20;
         S.MaxQueuedTotal = 4u << 20;
       },
       [](TDesktop &Desktop, auto &Peers) {
         Desktop.HandlerDelay = std::chrono::milliseconds(20);
         const TWireId Profile = RandomId();
         const auto To = IdFromText(Desktop.Profile.Info().ProfileIdentifier);
         // Made before connecting: the greeting deadline runs from the accept.
         TBytes Bytes;
         const TBytes Value(512 * 1024, 0x5A);
         for (std::uint32_t i = 1; i <= 96; ++i) {
           const auto Head = EncodeResourceHead(i, Profile, To, TResourceType::rtStream, "Ignored",
                                                static_cast<std::uint32_t>(Value.size()));
           Bytes.insert(Bytes.end(), Head.begin(), Head.end());
           Bytes.insert(Bytes.end(), Value.begin(), Value.end());
         }
         Peers.push_back(std::make_unique<TRawPeer>(Desktop.Manager.TcpPort(), "127.0.1.1"));
         auto &Raw = *Peers.back();
         Raw.Send(Paired(Desktop, Profile));
         Raw.Socket->write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
         // The desktop reads about its bound ahead of its handler; the rest waits in TCP and
         // here, and keeps waiting while the handler works through what it has.
         ASSERT_TRUE(WaitFor([&] { return CountHint(Desktop.Received(), "Ignored") >= 4; }, cWait * 2))
             << Raw.Socket->errorString().toStdString();
         EXPECT_GT(Raw.Socket->bytesToWrite() + Raw.Socket->encryptedBytesToWrite(), 16 << 20);
       },
       [](TDesktop &Desktop, auto &) {
         // Nothing was lost, only slowed down: all of it arrives in the end.
         EXPECT_TRUE(WaitFor([&] { return CountHint(Desktop.Received(), "Ignored") == 96; }, cWait * 10));
       }},
  };
}

class TetherHostile : public ::testing::TestWithParam<THostileCase> {};

TEST_P(TetherHostile, AnHonestClientGetsInAndEveryStrokeArrivesInOrderAsAcknowledged) {
  auto Settings = TestSettings();
  GetParam().Tune(Settings);
  TDesktopThread DesktopThread(Settings);
  TDesktop &Desktop = *DesktopThread;
  std::vector<std::unique_ptr<TRawPeer>> Peers;
  GetParam().Attack(Desktop, Peers);
  if (::testing::Test::HasFatalFailure())
    return;

  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  constexpr int cStrokes = 10;
  for (int i = 0; i < cStrokes; ++i) {
    TMemoryStream Stream;
    const std::string Bytes = "update " + std::to_string(i);
    Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    const auto Result = Client.Profile.SendStream(Client.FirstRemote(), "SceneUpdate", Stream);
    EXPECT_TRUE(Result.Applied()) << i << ": " << ResourceStatusName(Result.Status);
  }
  std::vector<std::string> Strokes;
  for (const auto &Item : Desktop.Received())
    if (Item.Hint == "SceneUpdate")
      Strokes.push_back(Item.Bytes);
  ASSERT_EQ(Strokes.size(), static_cast<std::size_t>(cStrokes));
  for (int i = 0; i < cStrokes; ++i)
    EXPECT_EQ(Strokes[static_cast<std::size_t>(i)], "update " + std::to_string(i));
  if (GetParam().Check)
    GetParam().Check(Desktop, Peers);
}

INSTANTIATE_TEST_SUITE_P(Attacks, TetherHostile, ::testing::ValuesIn(HostileCases()),
                         CaseName<::testing::TestParamInfo<THostileCase>>);

} // namespace

namespace {

// A peer that sends a resource again under a sequence the desktop already handled, in the
// same session or after a reconnect (a client unsure of an answer, or a replay), hears the
// first answer again and nothing is handled twice. Each step's handler would say HandlerSays.
TEST(TetherExactlyOnce, AResourceSentAgainIsAnsweredAsTheFirstTimeAndNotHandledAgain) {
  using enum TResourceStatus;
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  const TWireId Profile = RandomId();
  const TWireId To = IdFromText(Desktop.Profile.Info().ProfileIdentifier);
  auto Raw = std::make_unique<TRawPeer>(Desktop.Manager.TcpPort());
  ASSERT_TRUE(Raw->Connected);
  Raw->Send(Paired(Desktop, Profile));
  ASSERT_TRUE(Raw->Next(TFrameType::ftConnected));

  constexpr std::uint32_t cKept = TDeliveryRecord::cRememberedAnswers;
  const struct {
    const char *What;
    std::uint32_t Sequence;
    bool Reconnect; ///< over a new session first
    TResourceStatus HandlerSays;
    TResourceStatus Answer;
    std::size_t Handled; ///< resources the handler saw in all afterwards
  } cSteps[] = {
      {"a first resource", 1, false, rsApplied, rsApplied, 1},
      {"a second, refused", 2, false, rsFull, rsFull, 2},
      {"the first again", 1, false, rsFull, rsApplied, 2},
      {"the refused one again", 2, false, rsApplied, rsFull, 2},
      {"the refused one again after a reconnect", 2, true, rsApplied, rsFull, 2},
      {"the next one", 3, false, rsApplied, rsApplied, 3},
      {"one far ahead", 3 + cKept + 10, false, rsApplied, rsApplied, 4},
      {"one skipped on the way, never handled", 3 + cKept + 9, false, rsApplied, rsNotAllowed, 4},
      {"one older than the answers kept", 3, false, rsApplied, rsNotAllowed, 4},
  };
  for (const auto &Step : cSteps) {
    SCOPED_TRACE(Step.What);
    if (Step.Reconnect) {
      Raw = std::make_unique<TRawPeer>(Desktop.Manager.TcpPort());
      Raw->Send(Paired(Desktop, Profile));
      const auto Connected = Raw->Next(TFrameType::ftConnected);
      ASSERT_TRUE(Connected);
      const auto Answer = DecodeConnected(*Connected);
      ASSERT_TRUE(Answer);
      EXPECT_EQ(Answer->LastHandled, 2u);
    }
    Desktop.RefuseWith = Step.HandlerSays;
    const std::string Value = "update " + std::to_string(Step.Sequence);
    auto Resource = EncodeResourceHead(Step.Sequence, Profile, To, TResourceType::rtStream, "SceneUpdate",
                                       static_cast<std::uint32_t>(Value.size()));
    Resource.insert(Resource.end(), Value.begin(), Value.end());
    Raw->Send(Resource);
    const auto Body = Raw->Next(TFrameType::ftAck);
    ASSERT_TRUE(Body);
    const auto Ack = DecodeAck(*Body);
    ASSERT_TRUE(Ack);
    EXPECT_EQ(Ack->Sequence, Step.Sequence);
    EXPECT_EQ(Ack->Status, Step.Answer) << ResourceStatusName(Ack->Status);
    EXPECT_EQ(CountHint(Desktop.Received(), "SceneUpdate"), Step.Handled);
  }
}

} // namespace
