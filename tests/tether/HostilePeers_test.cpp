// SPDX-License-Identifier: GPL-3.0-or-later
// Strangers against a desktop with admission, each from loopback addresses of its own as
// other hosts of a LAN would be: one row per attack. In every row an admitted client keeps
// drawing and is never pushed out, a new honest device is still shown its code, nothing of
// the strangers' is admitted, and the desktop's memory stays within its stated bound.
#include "TetherPeer.h"

#include "admission/CodeExchange.h"
#include "admission/DeviceStore.h"
#include "rtl/Stream.h"
#include "tether/Protocol.h"
#include "tether/TetherCore.h"

#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace TetherProtocol;

namespace {

TBytes Concat(TBytes A, const TBytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// The i-th stranger host's loopback address.
QString Host(int Block, int I) { return QStringLiteral("127.%1.%2.%3").arg(Block).arg(I / 250).arg(I % 250 + 1); }

// This process's resident memory in KiB.
long ResidentKiB() {
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly))
    return 0;
  for (const auto &Line : Status.readAll().split('\n'))
    if (Line.startsWith("VmRSS:"))
      return Line.mid(6).trimmed().split(' ').front().toLong();
  return 0;
}

// A stranger's raw socket, driven from the test's thread; it reads only when asked to.
struct TStranger {
  TStranger(std::uint16_t Port, const QString &From, int ReceiveBuffer = 0) {
    if (ReceiveBuffer > 0)
      Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBuffer);
    ConnectTls(Socket, Port, From);
  }
  void Send(const TBytes &Bytes) {
    Socket.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
  }
  /// Pushes what is queued towards the desktop without reading anything back.
  void Flush() {
    while (Socket.bytesToWrite() > 0 && Socket.state() == QAbstractSocket::ConnectedState)
      if (!Socket.waitForBytesWritten(50))
        break;
  }
  [[nodiscard]] bool Open() const { return Socket.state() == QAbstractSocket::ConnectedState; }
  /// Waits, without reading, until the desktop closed the connection.
  bool WaitClosedUnread() {
    return WaitFor([&] {
      Flush();
      Socket.waitForReadyRead(5); // notices the close; what arrived stays unread in the kernel
      return !Open();
    }, cWait * 4);
  }
  QSslSocket Socket;
};

TBytes Hello() { return EncodeGreeting(TFrameType::ftHello, {{RandomId(), 0, "stranger", {}}, {}}); }

// A desktop with a gate over a store in a temporary folder, an admitted client drawing on it,
// and what the strangers of a row need to know about it.
struct TBoard {
  TBoard()
      : Store(std::make_unique<TDeviceStore>(Folder.filePath("admission.json"))),
        Gate(std::make_shared<TAdmissionGate>(*Store)) {
    Desktop.Manager.SetAdmissionGate(Gate);
  }
  [[nodiscard]] std::uint16_t Port() const { return Desktop.Manager.TcpPort(); }
  [[nodiscard]] TWireId Profile() const { return IdFromText(Desktop.Profile.Info().ProfileIdentifier); }

  QTemporaryDir Folder;
  std::unique_ptr<TDeviceStore> Store;
  std::shared_ptr<TAdmissionGate> Gate;
  TDesktopThread DesktopThread{[] {
    auto Settings = TestSettings();
    Settings.MaxConnections = 16;
    return Settings;
  }()};
  TDesktop &Desktop = *DesktopThread;
};

TTetheringManagerInfo DesktopOf(TPeer &Client) { return Client.Manager.PairedManagers().at(0); }

bool Draw(TPeer &Client, int Strokes) {
  bool All = true;
  for (int I = 0; I < Strokes; ++I) {
    TMemoryStream Stream;
    const std::uint8_t Byte = static_cast<std::uint8_t>(I);
    Stream.Write(&Byte, 1);
    All = Client.Profile.SendStream(Client.FirstRemote(), "SceneUpdate", Stream).Applied() && All;
  }
  return All;
}

struct TAttack {
  const char *Name;
  /// Runs the attack from the test's thread; the strangers it opens stay in Strangers.
  std::function<void(TBoard &Board, std::vector<std::unique_ptr<TStranger>> &Strangers)> Run;
};

void PrintTo(const TAttack &Attack, std::ostream *Out) { *Out << Attack.Name; }

// A stranger that greets and then sends Frame over and over without reading a byte back,
// until the desktop closes it. Its receive window is kept small, so what it does not read
// piles up at the desktop and not in the kernel.
void Unread(TBoard &Board, std::vector<std::unique_ptr<TStranger>> &Strangers, const std::function<TBytes(int)> &Frame) {
  Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(2, 1), 4096));
  auto &Stranger = *Strangers.back();
  Stranger.Send(Hello());
  for (int Batch = 0; Batch < 2000 && Stranger.Open(); ++Batch) {
    TBytes Bytes;
    for (int I = 0; I < 500; ++I)
      Bytes = Concat(std::move(Bytes), Frame(Batch * 500 + I));
    Stranger.Send(Bytes);
    Stranger.Flush();
  }
  EXPECT_TRUE(Stranger.WaitClosedUnread()) << "a stranger that reads nothing is closed";
}

TBytes Ask() { return EncodeAdmit({RandomId(), {}, TAdmitMethod::amAsk, {}}); }

std::vector<TAttack> Attacks() {
  return {
      {"CONNECT frames never read",
       [](TBoard &Board, auto &Strangers) {
         const auto To = Board.Profile();
         Unread(Board, Strangers, [To](int I) { return EncodeConnect({{RandomId(), "Tolvane", "x" + std::to_string(I)}, To}); });
       }},
      {"CONNECT frames of one pair read back",
       [](TBoard &Board, auto &Strangers) {
         Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(2, 9)));
         auto &Stranger = *Strangers.back();
         const auto Connect = EncodeConnect({{RandomId(), "Tolvane", "x"}, Board.Profile()});
         Stranger.Send(Hello());
         for (int I = 0; I < 200 && Stranger.Open(); ++I) {
           Stranger.Send(Connect);
           Stranger.Flush();
           Stranger.Socket.readAll();
         }
         EXPECT_TRUE(Stranger.WaitClosedUnread());
       }},
      {"RESOURCE frames never read",
       [](TBoard &Board, auto &Strangers) {
         const auto To = Board.Profile();
         const TWireId From = RandomId();
         Unread(Board, Strangers, [To, From](int I) {
           auto Frame = EncodeResourceHead(static_cast<std::uint32_t>(I + 1), From, To, TResourceType::rtStream, "SceneUpdate", 8);
           Frame.resize(Frame.size() + 8);
           return Frame;
         });
       }},
      {"a megabyte RESOURCE before admission",
       [](TBoard &Board, auto &Strangers) {
         Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(2, 7)));
         auto &Stranger = *Strangers.back();
         Stranger.Send(Concat(Hello(), EncodeResourceHead(1, RandomId(), Board.Profile(), TResourceType::rtStream, "SceneUpdate", 1 << 20)));
         Stranger.Send(TBytes(1 << 20, 7));
         EXPECT_TRUE(Stranger.WaitClosedUnread()) << "closed at the header, its body never held";
       }},
      {"ADMIT frames never read", [](TBoard &Board, auto &Strangers) { Unread(Board, Strangers, [](int) { return Ask(); }); }},
      {"codes guessed from many addresses",
       [](TBoard &Board, auto &Strangers) {
         // Each address asks for a code under a new device and answers it wrong, as often as
         // the desktop lets it, one address after the other: each guess a code exchange of
         // its own and a confirmation that does not fit.
         const auto Guess = Admission::TCodeExchange::Start(Admission::TCodeExchange::TRole::crClient, "000000",
                                                            {QByteArray(16, 'b'), QByteArray(16, 'd'),
                                                             QByteArray(16, 'l'), QByteArray(16, 'c')});
         const auto ShareOf = [](const QByteArray &Bytes) {
           TShare Share{};
           std::copy(Bytes.begin(), Bytes.end(), Share.begin());
           return Share;
         };
         for (int S = 0; S < 60; ++S) {
           TStranger Stranger(Board.Port(), Host(3, S));
           const TWireId Device = RandomId();
           TBytes Frames = Concat(Hello(), EncodeAdmit({Device, {}, TAdmitMethod::amAsk, {}}));
           for (int I = 0; I < 6; ++I) {
             const TWireId Nonce = RandomId();
             Frames = Concat(Frames, EncodeAdmit({Device, Nonce, TAdmitMethod::amCode, {}, ShareOf(Guess->Share())}));
             Frames = Concat(Frames, EncodeAdmit({Device, Nonce, TAdmitMethod::amConfirm, {}}));
           }
           Stranger.Send(Frames);
           TBytes Buffer;
           for (int I = 0; I < 13; ++I) {
             const auto Body = NextFrameOf(Stranger.Socket, Buffer, TFrameType::ftAdmission);
             ASSERT_TRUE(Body);
             EXPECT_NE(Body->at(0), static_cast<std::uint8_t>(TAdmissionStatus::asAdmitted));
           }
         }
         (void)Strangers;
       }},
      {"code exchanges that are malformed or of before",
       [](TBoard &Board, auto &Strangers) {
         // Each from an address of its own: a code answer of before the exchange is refused
         // in words and the session goes on; a share that is no point, or an exchange of the
         // wrong length, closes that one session.
         TShare Compressed{};
         Compressed.fill(0x11);
         Compressed[0] = 0x02;
         TShare OffCurve{};
         OffCurve.fill(0x01);
         OffCurve[0] = 0x04;
         const TWireId Device = RandomId(), Older = RandomId();
         const auto Exchange = [&](const TShare &Share) { return EncodeAdmit({Device, RandomId(), TAdmitMethod::amCode, {}, Share}); };
         auto Short = EncodeAdmit({Device, RandomId(), TAdmitMethod::amProof, {}});
         Short[cFrameHeaderSize + 32] = static_cast<std::uint8_t>(TAdmitMethod::amCode);
         const struct {
           TBytes Frame;
           bool Closes;
         } Cases[] = {{Exchange({}), true},
                      {Exchange(Compressed), true},
                      {Exchange(OffCurve), true},
                      {Short, true},
                      {EncodeAdmit({Older, RandomId(), TAdmitMethod::amOldCode, {}}), false}};
         int Host4 = 0;
         for (const auto &Case : Cases) {
           TStranger Stranger(Board.Port(), Host(4, Host4++));
           Stranger.Send(Concat(Concat(Hello(), EncodeAdmit({Case.Closes ? Device : Older, {}, TAdmitMethod::amAsk, {}})), Case.Frame));
           if (Case.Closes) {
             EXPECT_TRUE(Stranger.WaitClosedUnread());
           } else {
             TBytes Buffer;
             const auto Shown = NextFrameOf(Stranger.Socket, Buffer, TFrameType::ftAdmission);
             ASSERT_TRUE(Shown);
             EXPECT_EQ(Shown->at(0), static_cast<std::uint8_t>(TAdmissionStatus::asCodeShown));
             const auto Refused = NextFrameOf(Stranger.Socket, Buffer, TFrameType::ftAdmission);
             ASSERT_TRUE(Refused);
             EXPECT_EQ(Refused->at(0), static_cast<std::uint8_t>(TAdmissionStatus::asOldCodeAnswer));
             EXPECT_TRUE(Stranger.Open());
           }
         }
         (void)Strangers;
       }},
      {"a code asked under the admitted device id",
       [](TBoard &Board, auto &Strangers) {
         Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(2, 5)));
         auto &Stranger = *Strangers.back();
         TWireId Honest{};
         const auto Id = Board.Store->Devices().at(0).Id;
         std::memcpy(Honest.data(), Id.constData(), Honest.size());
         Stranger.Send(Concat(Hello(), EncodeAdmit({Honest, RandomId(), TAdmitMethod::amAsk, {}})));
         TBytes Buffer;
         const auto Answer = NextFrameOf(Stranger.Socket, Buffer, TFrameType::ftAdmission);
         ASSERT_TRUE(Answer);
         EXPECT_EQ(Answer->at(0), static_cast<std::uint8_t>(TAdmissionStatus::asBusy));
         EXPECT_TRUE(Board.Gate->PendingCodes().empty()) << "no code shows that could be read off the screen";
       }},
      {"one address asking under new device ids again and again",
       [](TBoard &Board, auto &Strangers) {
         Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(2, 6)));
         auto &Stranger = *Strangers.back();
         Stranger.Send(Hello());
         for (int I = 0; I < 50; ++I)
           Stranger.Send(Ask());
         Stranger.Flush();
         TBytes Buffer;
         for (int I = 0; I < 50; ++I) {
           const auto Answer = NextFrameOf(Stranger.Socket, Buffer, TFrameType::ftAdmission);
           ASSERT_TRUE(Answer) << I;
           EXPECT_EQ(Answer->at(0), static_cast<std::uint8_t>(TAdmissionStatus::asCodeShown));
         }
       }},
      {"strangers busy in every place from eight addresses",
       [](TBoard &Board, auto &Strangers) {
         for (int S = 0; S < 24; ++S) {
           Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(4, S % 8)));
           Strangers.back()->Send(Concat(Hello(), Ask()));
           Strangers.back()->Flush();
         }
         for (int Round = 0; Round < 20; ++Round)
           for (auto &Stranger : Strangers)
             if (Stranger->Open()) {
               Stranger->Send(Concat(EncodeEmpty(TFrameType::ftPing), Ask()));
               Stranger->Flush();
               Stranger->Socket.readAll();
             }
       }},
  };
}

class TetherHostilePeers : public ::testing::TestWithParam<TAttack> {};

TEST_P(TetherHostilePeers, TheAdmittedClientDrawsOnAndNothingIsAdmitted) {
  EnsureApplication();
  TBoard Board;
  TPeer Honest;
  ASSERT_TRUE(Honest.PairAndConnect(Board.Desktop));
  const QByteArray HonestDevice = QUuid::createUuid().toRfc4122();
  ASSERT_EQ(Honest.Manager.Admit(DesktopOf(Honest), {TAdmitMethod::amAsk, HonestDevice, {}, {}}).Status,
            TAdmissionStatus::asCodeShown);
  ASSERT_EQ(Honest.Manager.Admit(DesktopOf(Honest), {TAdmitMethod::amCode, HonestDevice, {}, Board.Gate->Pending()->Code}).Status,
            TAdmissionStatus::asAdmitted);
  ASSERT_TRUE(Draw(Honest, 3));
  const long Before = ResidentKiB();

  std::vector<std::unique_ptr<TStranger>> Strangers;
  GetParam().Run(Board, Strangers);
  if (HasFatalFailure())
    return;

  EXPECT_TRUE(Draw(Honest, 10)) << "the admitted client draws on during the attack";
  EXPECT_EQ(Honest.Lost, 0) << "and was never pushed out";
  // A new device asking now is shown its code at once.
  TPeer Newcomer;
  ASSERT_TRUE(Newcomer.PairAndConnect(Board.Desktop));
  EXPECT_EQ(Newcomer.Manager.Admit(DesktopOf(Newcomer), {TAdmitMethod::amAsk, QUuid::createUuid().toRfc4122(), {}, {}}).Status,
            TAdmissionStatus::asCodeShown);
  EXPECT_EQ(Board.Store->Devices().size(), 1u) << "no stranger was admitted";
  EXPECT_EQ(CountHint(Board.Desktop.Received(), "SceneUpdate"), 13u);
  // Each stranger costs at most its small budget in and out, besides Qt's own buffers. A
  // sanitizer's allocator holds freed memory back (AddressSanitizer's quarantine is 256 MiB),
  // so the resident size measures the link only in a plain build.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const long GrownMiB = (ResidentKiB() - Before) / 1024;
  EXPECT_LE(GrownMiB, 48) << "the desktop grew by " << GrownMiB << " MiB";
#else
  (void)Before;
#endif
}

INSTANTIATE_TEST_SUITE_P(Attacks, TetherHostilePeers, ::testing::ValuesIn(Attacks()),
                         CaseName<::testing::TestParamInfo<TAttack>>);

// Asks under fresh device ids from strangers that read every answer change the codes on show
// faster than a window can show them. The tellings wait one at a time: a slow window hears
// the newest and is left with no queue of them (memory, and its thread held long after).
TEST(TetherHostileAdmission, AsksFasterThanTheWindowShowsThemWaitOneTellingAtATime) {
  EnsureApplication();
  TBoard Board;
  std::atomic<int> Told{0};
  Board.DesktopThread.Run([&] {
    Board.Desktop.Manager.OnAdmissionCode = [&](TTetheringManager &, const std::optional<TPendingCode> &) {
      ++Told;
      std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a window slow to show them
    };
  });
  std::vector<std::unique_ptr<TStranger>> Strangers;
  for (int S = 0; S < 8; ++S) {
    Strangers.push_back(std::make_unique<TStranger>(Board.Port(), Host(4, S)));
    Strangers.back()->Send(Hello());
  }
  int Asks = 0;
  for (const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
       std::chrono::steady_clock::now() < Until;)
    for (auto &Stranger : Strangers) {
      TBytes Frames;
      for (int I = 0; I < 20; ++I)
        Frames = Concat(std::move(Frames), Ask());
      Stranger->Send(Frames);
      Stranger->Flush();
      Stranger->Socket.waitForReadyRead(1);
      Stranger->Socket.readAll();
      Asks += Stranger->Open() ? 20 : 0;
    }
  // Once the strangers are gone the tellings soon stop: each of thousands of asks queued
  // one, and a window taking 50 ms each was busy with them for minutes.
  Strangers.clear();
  int Before = -1;
  const bool Quiet = WaitFor([&] {
    const int Now = Told;
    const bool Same = Now == Before;
    Before = Now;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Same;
  }, std::chrono::seconds(3));
  EXPECT_GT(Asks, 200) << "the strangers could hardly ask";
  EXPECT_GT(Told, 0) << "no code was ever told";
  EXPECT_TRUE(Quiet) << "tellings were still queued 3 s after the strangers left (" << Asks << " asks, " << Told
                     << " told)";
}

// Probes from many sources, each under its own limit, flood discovery without pause: a
// client that probes now and then still finds the desktop, again and again, as the reply
// budget goes to the sources that asked least lately first.
TEST(TetherHostileDiscovery, AFloodFromManySourcesLeavesAnHonestProberItsAnswer) {
  EnsureApplication();
  TDesktopThread DesktopThread;
  TDesktop &Desktop = *DesktopThread;
  const std::uint16_t Port = Desktop.Manager.DiscoveryPort();
  std::atomic<bool> Stop{false};
  std::atomic<long> Probes{0};
  std::thread Flood([&] {
    std::vector<int> Sockets;
    for (int S = 0; S < 200; ++S) {
      const int Socket = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in From{};
      From.sin_family = AF_INET;
      ::inet_pton(AF_INET, Host(5, S).toLatin1().constData(), &From.sin_addr);
      if (Socket >= 0 && ::bind(Socket, reinterpret_cast<sockaddr *>(&From), sizeof From) == 0)
        Sockets.push_back(Socket);
      else if (Socket >= 0)
        ::close(Socket);
    }
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(Port);
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto Probe = EncodeProbe(RandomId());
    while (!Stop) {
      // Four probes a second from each source, under the limit of five for one source.
      for (int Socket : Sockets) {
        ::sendto(Socket, Probe.data(), Probe.size(), 0, reinterpret_cast<sockaddr *>(&To), sizeof To);
        ++Probes;
      }
      for (int Slice = 0; Slice < 25 && !Stop; ++Slice)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int Socket : Sockets)
      ::close(Socket);
  });
  // The flood is under way before the honest prober asks.
  WaitFor([&] { return Probes > 6000; }, cWait * 4);
  // Three honest clients, each on a host of its own, probing once and listening as long as
  // tolvane-send --list does (2 s), then the first of them three times more, as a user
  // listing again does: each reply must come during the flood, however busy the machine
  // running the test, and one answered a moment ago waits no longer than a newcomer.
  int Found = 0;
  for (const int HostIndex : {0, 1, 2, 0, 0, 0}) {
    auto Settings = TestSettings();
    Settings.ListenAddress = Host(6, HostIndex).toStdString();
    TPeer Client("Tolvane", Settings);
    const auto Answer = Client.Discover({&Desktop}, std::chrono::seconds(2));
    Found += Answer && !Answer->empty() ? 1 : 0;
  }
  Stop = true;
  Flood.join();
  EXPECT_EQ(Found, 6) << "discoveries answered during the flood";
}

} // namespace
