// SPDX-License-Identifier: GPL-3.0-or-later
// The page's TCP port against hostile peers, over real loopback sockets from several 127.x
// source addresses: oversized or endless request heads and bodies, heads that never end,
// idle connections, too many connections from one address and in all. After each, an
// honest phone still loads the page and joins.
#include "EventWait.h"
#include "WebTestPage.h"

#include "admission/AdmissionGate.h"
#include "admission/DeviceStore.h"
#include "web/WebServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QCoreApplication &App() {
  static int Argc = 1;
  static char Name[] = "WebPort_test";
  static char *Argv[] = {Name, nullptr};
  static QCoreApplication Application(Argc, Argv);
  return Application;
}

// A raw TCP peer from a chosen loopback address.
struct TPeer {
  explicit TPeer(std::uint16_t Port, const char *From = "127.0.0.1") {
    Socket.bind(QHostAddress(QString::fromLatin1(From)));
    Socket.connectToHost(QHostAddress::LocalHost, Port);
    Socket.waitForConnected(3000);
  }
  /// Bounded: heard something, or closed.
  QByteArray WaitAnswer() {
    WaitUntil([&] {
      Heard += Socket.readAll();
      return Heard.contains("\r\n\r\n") || Socket.state() == QAbstractSocket::UnconnectedState;
    });
    return Heard;
  }
  bool WaitClosed() {
    return WaitUntil([&] {
      Heard += Socket.readAll();
      return Socket.state() == QAbstractSocket::UnconnectedState;
    });
  }
  /// Sends Head, then Filler over and over (never more than 1 MiB queued here) until the
  /// desktop answers or closes, or Total bytes went; returns the bytes that went.
  qint64 Flood(const QByteArray &Head, qint64 Total) {
    Socket.write(Head);
    const QByteArray Filler(256 * 1024, 'a');
    qint64 Sent = Head.size();
    WaitUntil(
        [&] {
          Heard += Socket.readAll();
          if (!Heard.isEmpty() || Socket.state() != QAbstractSocket::ConnectedState)
            return true;
          while (Sent < Total && Socket.bytesToWrite() < 1024 * 1024)
            Sent += Socket.write(Filler);
          return Sent >= Total;
        },
        60s);
    return Sent;
  }
  QTcpSocket Socket;
  QByteArray Heard;
};

QByteArray Get(const char *Path = "/") {
  return QByteArray("GET ") + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class TWebPortTest : public testing::Test {
protected:
  void SetUp() override {
    App();
    Start({});
  }

  /// The server on loopback with a small cap on connections; the deadlines are Settings'.
  void Start(TWebSettings Settings) {
    Server.reset();
    Settings.ListenAddress = QHostAddress::LocalHost;
    Settings.Port = 0;
    Settings.MaxConnections = 12;
    Settings.MaxConnectionsPerAddress = 6;
    Server = std::make_unique<TWebServer>(Gate, Settings);
    ASSERT_TRUE(Server->Listen()) << Server->ErrorText().toStdString();
  }

  /// An honest phone from From: the page loads and its socket joins.
  void ExpectHonestPhoneJoins(const char *From = "127.0.0.9") {
    TPeer Browser(Server->Port(), From);
    Browser.Socket.write(Get());
    EXPECT_TRUE(Browser.WaitAnswer().startsWith("HTTP/1.1 200")) << Browser.Heard.left(200).toStdString();
    TWebTestPage Phone(Server->Port());
    ASSERT_TRUE(Phone.WaitHello());
    Phone.JoinWithToken(TestDevice(7), Server->IssueToken());
    EXPECT_FALSE(Phone.WaitFor(QStringLiteral("welcome")).isEmpty());
  }

  TDeviceStore Store{QString()};
  TAdmissionGate Gate{Store};
  std::unique_ptr<TWebServer> Server;
};

// A request the desktop does not take is answered with its status and one line of why, as
// soon as it is known: long before the peer could send what it meant to.
TEST_F(TWebPortTest, OversizedHeadsAndBodiesAreAnsweredAtTheCapNotReadWhole) {
  constexpr qint64 c300MB = 300LL * 1000 * 1000;
  constexpr qint64 cBound = 64LL * 1024 * 1024; // the cap, plus what the kernel's buffers hold
  const struct {
    const char *What;
    QByteArray Head;
    qint64 Total;
    const char *Status;
  } Cases[] = {
      {"a 300 MB request line", "GET /", c300MB, "HTTP/1.1 431"},
      {"a 300 MB header field", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ", c300MB, "HTTP/1.1 431"},
      {"a 300 MB body", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300000000\r\n\r\n", c300MB,
       "HTTP/1.1 413"},
      {"a 1 GB POST", "POST /socket HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\n",
       1000LL * 1000 * 1000, "HTTP/1.1 413"},
      {"a chunked body", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", c300MB,
       "HTTP/1.1 413"},
      {"a length that is no number", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: lots\r\n\r\n", c300MB,
       "HTTP/1.1 413"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    TPeer Attacker(Server->Port(), "127.0.0.2");
    const qint64 Sent = Attacker.Flood(Case.Head, Case.Total);
    EXPECT_LT(Sent, cBound) << "the desktop read on past its cap";
    EXPECT_TRUE(Attacker.WaitAnswer().startsWith(Case.Status)) << Attacker.Heard.left(200).toStdString();
    EXPECT_TRUE(Attacker.WaitClosed());
  }
  ExpectHonestPhoneJoins();
}

// Heads that never end, connections that never speak and kept-alive ones that stay silent
// are closed after their deadline; each is answered first when it had started a request.
TEST_F(TWebPortTest, SlowAndSilentConnectionsAreClosedAfterTheirDeadline) {
  const struct {
    const char *What;
    QByteArray Sent;
    const char *Answer; // the start of what it hears before the close
  } Cases[] = {
      {"nothing at all", "", "HTTP/1.1 408"},
      {"half a head", "GET / HTTP/1.1\r\nHost: 127.", "HTTP/1.1 408"},
      {"a request, then silence", Get(), "HTTP/1.1 200"},
  };
  TWebSettings Short;
  Short.HeadDeadline = 400ms;
  Short.HttpIdleLimit = 400ms;
  Start(Short);
  std::vector<std::unique_ptr<TPeer>> Peers;
  for (const auto &Case : Cases) {
    Peers.push_back(std::make_unique<TPeer>(Server->Port(), "127.0.0.3"));
    Peers.back()->Socket.write(Case.Sent);
  }
  for (std::size_t Index = 0; Index < std::size(Cases); ++Index) {
    SCOPED_TRACE(Cases[Index].What);
    EXPECT_TRUE(Peers[Index]->WaitClosed());
    EXPECT_TRUE(Peers[Index]->Heard.startsWith(Cases[Index].Answer)) << Peers[Index]->Heard.left(200).toStdString();
  }
  EXPECT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 0; }));
  ExpectHonestPhoneJoins();
}

// One address holds at most its share of connections; many addresses together at most the
// cap in all. Over either, a newcomer takes the place of the oldest that has not sent a
// request (of its own address, over that address's share).
TEST_F(TWebPortTest, ConnectionsAreCappedPerAddressAndInAllAndSilentOnesMakeRoom) {
  std::vector<std::unique_ptr<TPeer>> FromOne;
  for (int Index = 0; Index < 10; ++Index)
    FromOne.push_back(std::make_unique<TPeer>(Server->Port(), "127.0.0.4"));
  EXPECT_TRUE(WaitUntil([&] {
    return std::count_if(FromOne.begin(), FromOne.end(), [](const auto &Peer) {
             return Peer->Socket.state() == QAbstractSocket::UnconnectedState;
           }) == 4;
  })) << "one address keeps 6 of its 10";
  EXPECT_EQ(Server->ConnectionCount(), 6);
  for (int Index = 0; Index < 10; ++Index)
    EXPECT_EQ(FromOne[Index]->Socket.state() == QAbstractSocket::UnconnectedState, Index < 4) << "peer " << Index << ": the newest are kept";
  // A browser's request from that address takes the place of one of its idle sockets.
  FromOne.push_back(std::make_unique<TPeer>(Server->Port(), "127.0.0.4"));
  FromOne.back()->Socket.write(Get());
  EXPECT_TRUE(FromOne.back()->WaitAnswer().startsWith("HTTP/1.1 200")) << FromOne.back()->Heard.left(200).toStdString();
  EXPECT_EQ(Server->ConnectionCount(), 6);
  FromOne.clear();
  EXPECT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 0; }));

  // Idle heads from many addresses fill the cap in all; honest requests still get through,
  // each displacing a silent one.
  std::vector<std::unique_ptr<TPeer>> FromMany;
  for (int Index = 0; Index < 12; ++Index)
    FromMany.push_back(std::make_unique<TPeer>(Server->Port(), QByteArray("127.0.1." + QByteArray::number(Index + 1)).constData()));
  EXPECT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 12; }));
  TPeer Browser(Server->Port(), "127.0.0.9");
  Browser.Socket.write(Get());
  EXPECT_TRUE(Browser.WaitAnswer().startsWith("HTTP/1.1 200")) << Browser.Heard.left(200).toStdString();
  EXPECT_LE(Server->ConnectionCount(), 12);
}

// A browser keeps its page's connections alive once answered; a room of phones would hold
// every place with them. Answered and idle, the oldest gives way to a newcomer; one still
// being answered never does.
TEST_F(TWebPortTest, KeptAliveConnectionsWithTheirAnswersMakeRoomForNewcomers) {
  std::vector<std::unique_ptr<TPeer>> Answered;
  for (int Index = 0; Index < 12; ++Index) {
    Answered.push_back(std::make_unique<TPeer>(Server->Port(), QByteArray("127.0.2." + QByteArray::number(Index + 1)).constData()));
    Answered.back()->Socket.write(Get());
    ASSERT_TRUE(Answered.back()->WaitAnswer().startsWith("HTTP/1.1 200")) << Index;
  }
  EXPECT_EQ(Server->ConnectionCount(), 12);
  ExpectHonestPhoneJoins(); // its page and its socket: two places, from the oldest two
  EXPECT_TRUE(WaitUntil([&] { return Answered[0]->Socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(Answered[11]->Socket.state(), QAbstractSocket::ConnectedState) << "the newest stay";
  EXPECT_LE(Server->ConnectionCount(), 12);
  // A kept-alive connection that asks again is answered: it was not closed for anyone.
  Answered[11]->Heard.clear();
  Answered[11]->Socket.write(Get());
  EXPECT_TRUE(Answered[11]->WaitAnswer().startsWith("HTTP/1.1 200"));
}

// Out of files, accepting fails; once files are free again the port takes connections by
// itself, without a restart.
TEST_F(TWebPortTest, ThePortAcceptsAgainByItselfAfterRunningOutOfFiles) {
  TWebSettings Settings;
  Settings.AcceptRetry = 100ms;
  Settings.HeadDeadline = 500ms;
  Start(Settings);
  // The peers' sockets are made first; then the process is left a file or two to accept with.
  constexpr int cPeers = 10;
  std::vector<int> Peers;
  for (int Index = 0; Index < cPeers; ++Index)
    Peers.push_back(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(std::all_of(Peers.begin(), Peers.end(), [](int Fd) { return Fd >= 0; }));
  rlimit Before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Before), 0);
  const auto Open = static_cast<rlim_t>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
  rlimit Low = Before;
  Low.rlim_cur = Open + 2; // the listing's own file is closed again
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Low), 0);
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(Server->Port());
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (const int Fd : Peers)
    ::connect(Fd, reinterpret_cast<const sockaddr *>(&To), sizeof To); // queued by the kernel
  EXPECT_TRUE(WaitUntil([&] { return Server->ConnectionCount() > 0; }));
  WaitUntil([] { return false; }, 200ms); // accepting has failed meanwhile
  EXPECT_LT(Server->ConnectionCount(), cPeers) << "the process had files enough for all";
  // Files come free again: all but the last peer leave and the limit goes back up; the last
  // peer, still waiting in the kernel's queue, asks for the page.
  for (int Index = 0; Index + 1 < cPeers; ++Index)
    ::close(Peers[Index]);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Before), 0);
  QTcpSocket Last;
  ASSERT_TRUE(Last.setSocketDescriptor(Peers.back()));
  Last.write(Get());
  QByteArray Heard;
  EXPECT_TRUE(WaitUntil([&] {
    Heard += Last.readAll();
    return Heard.contains("\r\n\r\n");
  }, 10s)) << "the port never accepted again; it holds " << Server->ConnectionCount() << " connections, the last peer is "
           << (Last.state() == QAbstractSocket::ConnectedState ? "connected" : "gone");
  EXPECT_TRUE(Heard.startsWith("HTTP/1.1 200")) << Heard.left(200).toStdString();
}

} // namespace
