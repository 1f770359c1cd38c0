// An untrusted LAN peer against a desktop: each misbehaviour is dropped or closed on its own,
// and a well-behaved client paired beforehand still gets its resources through.
#include "TetherPeer.h"

#include "tether/Protocol.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace TetherProtocol;

namespace {

// A raw TCP socket to the desktop, driven from the test's thread.
struct TRawPeer {
  explicit TRawPeer(std::uint16_t Port) {
    Socket = std::make_unique<QTcpSocket>();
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
  std::unique_ptr<QTcpSocket> Socket;
  bool Connected = false;
};

TBytes Hello() {
  TWireId Id{};
  const auto Uuid = QUuid::createUuid().toRfc4122();
  std::memcpy(Id.data(), Uuid.constData(), Id.size());
  return EncodeGreeting(TFrameType::ftHello, {{Id, 0, "raw", {}}, {}});
}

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
  };
}

class TetherRobustness : public ::testing::TestWithParam<TClosingCase> {};

TEST_P(TetherRobustness, TheOffenderIsClosedAndTheGoodClientCarriesOn) {
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  TPeer Client;
  ASSERT_TRUE(Client.PairAndConnect(Desktop));
  const auto To = Client.FirstRemote();

  TRawPeer Offender(Desktop.Manager.TcpPort());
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
  // A peer of the first version, whose acknowledgements meant "queued", and a newer one.
  for (const std::uint8_t Version : {std::uint8_t{1}, std::uint8_t(cVersion + 1)}) {
    SCOPED_TRACE(int(Version));
    TRawPeer Raw(Desktop.Manager.TcpPort());
    ASSERT_TRUE(Raw.Connected);
    auto Greeting = Hello();
    Greeting[cFrameHeaderSize + 4] = Version;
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
