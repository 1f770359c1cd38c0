// SPDX-License-Identifier: GPL-3.0-or-later
// The soak test's helper: writes the honest clients' recordings, and plays a mix of hostile
// peers against a desktop on this machine for a bounded time, each from loopback addresses
// of its own as other hosts would be.
#include "DesktopPeer.h"
#include "ink/InkProgress.h"
#include "recording/Recording.h"
#include "rtl/TolvaneNames.h"
#include "tether/LanTls.h"
#include "tether/Protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace TetherProtocol;

namespace {

using namespace DesktopPeer;

// --- recordings --------------------------------------------------------------------------

// Client K draws short horizontal strokes in its own vertical band, round R every ROUNDS-th
// row of it: no two strokes touch, and every recording starts with the same pen, so the
// picture does not depend on how the clients' actions interleave.
int WriteRecordings(const QString &Dir, int Clients, int Rounds, int Rows) {
  std::vector<TSceneAction> All;
  const auto Pen = [](std::vector<TSceneAction> &Actions) {
    Actions.push_back({TSceneActionType::saStrokeColor, 0xFF202080, {}, 0});
    Actions.push_back({TSceneActionType::saPenWidth, 2, {}, 0});
  };
  Pen(All);
  for (int Client = 0; Client < Clients; ++Client)
    for (int Round = 0; Round < Rounds; ++Round) {
      std::vector<TSceneAction> Actions;
      Pen(Actions);
      for (int Row = Round; Row < Rows; Row += Rounds) {
        const float Left = (static_cast<float>(Client) + 0.15F) / static_cast<float>(Clients);
        const float Width = 0.7F / static_cast<float>(Clients);
        const float Y = (static_cast<float>(Row) + 0.5F) / static_cast<float>(Rows);
        TSceneAction Stroke{TSceneActionType::saFreehand, 0, {}, 0};
        for (int i = 0; i < 16; ++i)
          Stroke.Points.push_back({Left + Width * static_cast<float>(i) / 15.0F, Y});
        Stroke.PointCount = static_cast<std::uint32_t>(Stroke.Points.size());
        Actions.push_back(Stroke);
        All.push_back(Stroke);
      }
      const auto Bytes = EncodeRecording(Actions);
      QFile File(QStringLiteral("%1/client-%2-%3.rec").arg(Dir).arg(Client).arg(Round));
      if (!File.open(QIODevice::WriteOnly) ||
          File.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size())) !=
              static_cast<qint64>(Bytes.size()))
        return 1;
    }
  const auto Bytes = EncodeRecording(All);
  QFile File(Dir + "/all.rec");
  return File.open(QIODevice::WriteOnly) &&
                 File.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size())) ==
                     static_cast<qint64>(Bytes.size())
             ? 0
             : 1;
}

// --- hostile peers -----------------------------------------------------------------------

struct TAttackCounts {
  int Opened = 0;
  int ClosedByDesktop = 0;
  long long HoardedBytes = 0;
  int Probes = 0;
  int InkMessages = 0;
  int PageOpened = 0;
  int PageClosedByDesktop = 0;
  long long PageBytes = 0;
};

class TAttack {
public:
  TAttack(int Seconds, TAttackCounts &Counts) : fCounts(Counts) {
    QTimer::singleShot(Seconds * 1000, qApp, [] { QCoreApplication::quit(); });
    FindDesktopProfile();
  }

private:
  // The desktop's profile id, from its discovery reply, so a hoarder can connect to it.
  void FindDesktopProfile() {
    fProbe.bind(QHostAddress("127.0.9.1"), 0);
    QObject::connect(&fProbe, &QUdpSocket::readyRead, [this] {
      while (fProbe.hasPendingDatagrams()) {
        const auto Datagram = fProbe.receiveDatagram(cMaxDatagramSize);
        const auto Bytes = Datagram.data();
        const auto Parsed = ParseDatagram({reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())});
        if (!fStarted && Parsed && Parsed->Kind == TDatagramKind::dkReply && !Parsed->Identity.Profiles.empty()) {
          fDesktopProfile = Parsed->Identity.Profiles.front().Id;
          fStarted = true;
          Start();
        }
      }
    });
    const auto Probe = EncodeProbe(NewId());
    fProbe.writeDatagram(reinterpret_cast<const char *>(Probe.data()), static_cast<qint64>(Probe.size()),
                         QHostAddress::LocalHost, cDiscoveryPort);
  }

  // A connection from From that reads and drops whatever it hears; Port is the link's or the
  // page's.
  QSslSocket *Open(const char *From, std::uint16_t Port = cTcpPort) {
    auto Socket = std::make_unique<QSslSocket>();
    Socket->bind(QHostAddress(QString::fromLatin1(From)), 0);
    const bool Page = Port == cWebPort;
    // The link speaks TLS: what is written before the handshake ends waits for it.
    if (Page) {
      Socket->connectToHost(QHostAddress::LocalHost, Port);
    } else {
      fTls.Configure(*Socket);
      Socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), Port);
    }
    QObject::connect(Socket.get(), &QTcpSocket::disconnected,
                     [this, Page] { ++(Page ? fCounts.PageClosedByDesktop : fCounts.ClosedByDesktop); });
    QObject::connect(Socket.get(), &QTcpSocket::readyRead, Socket.get(), [S = Socket.get()] { S->readAll(); });
    ++(Page ? fCounts.PageOpened : fCounts.Opened);
    fSockets.push_back(std::move(Socket));
    return fSockets.back().get();
  }

  static void Write(QTcpSocket *Socket, const TBytes &Bytes) {
    Socket->write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
  }

  /// What is written and not yet taken by the kernel, encrypted or not.
  static qint64 Unsent(const QSslSocket &Socket) { return Socket.bytesToWrite() + Socket.encryptedBytesToWrite(); }

  static TBytes Hello() { return EncodeGreeting(TFrameType::ftHello, {{NewId(), 0, "soak peer", {}}, {}}); }

  void Start() {
    // Paired peers that only ever ping, two from each of four hosts.
    for (int i = 0; i < 8; ++i) {
      const std::string From = "127.0.1." + std::to_string(i / 2 + 1);
      auto *Socket = Open(From.c_str());
      Write(Socket, Hello());
      auto *Timer = new QTimer(Socket);
      QObject::connect(Timer, &QTimer::timeout, Socket, [Socket] { Write(Socket, EncodeEmpty(TFrameType::ftPing)); });
      Timer->start(1000);
    }
    // Silent connections, a new one every 100 ms from two hosts.
    auto *Churn = new QTimer(qApp);
    QObject::connect(Churn, &QTimer::timeout, [this] { Open(fChurn++ % 2 ? "127.0.2.1" : "127.0.2.2"); });
    Churn->start(100);
    // A paired peer trickling a byte a second, back whenever it is closed.
    Trickle();
    // A prober flooding discovery, 200 probes a second.
    fFlood.bind(QHostAddress("127.0.4.1"), 0);
    auto *Flood = new QTimer(qApp);
    QObject::connect(Flood, &QTimer::timeout, [this] {
      const auto Probe = EncodeProbe(NewId());
      for (int i = 0; i < 20; ++i, ++fCounts.Probes)
        fFlood.writeDatagram(reinterpret_cast<const char *>(Probe.data()), static_cast<qint64>(Probe.size()),
                             QHostAddress::LocalHost, cDiscoveryPort);
      while (fFlood.hasPendingDatagrams())
        fFlood.receiveDatagram(cMaxDatagramSize);
    });
    Flood->start(100);
    // Two hoarders: 8 MiB resources under a hint the desktop ignores, as fast as TCP lets.
    for (const char *From : {"127.0.5.1", "127.0.5.2"})
      Hoard(From);
    // Live ink as wide as can be, 360 random points a message, 30 messages a second: drawn
    // over the surface while it lasts, gone with its peer.
    Ink();
    // The page's port: idle connections from eight hosts, a new one every 50 ms; a head
    // trickled a byte a second; a 300 MB body as fast as TCP lets.
    auto *Idle = new QTimer(qApp);
    QObject::connect(Idle, &QTimer::timeout, [this] {
      const std::string From = "127.0.7." + std::to_string(fPageChurn++ % 8 + 1);
      Open(From.c_str(), cWebPort);
    });
    Idle->start(50);
    TrickleHead();
    PostForever();
  }

  void Ink() {
    auto *Socket = Open("127.0.6.1");
    const TWireId Profile = NewId();
    Write(Socket, Hello());
    Write(Socket, EncodeConnect({{Profile, "Tolvane", "soak ink"}, fDesktopProfile}));
    auto *Timer = new QTimer(Socket);
    QObject::connect(Timer, &QTimer::timeout, Socket, [this, Socket, Profile, Sequence = std::uint32_t{0}]() mutable {
      if (Unsent(*Socket) > 1024 * 1024)
        return; // a peer that cannot send faster than the desktop reads
      TInkProgress Progress{.Stroke = Sequence / 30 + 1, .First = Sequence % 30 * 360, .Color = 0xFF000000U | static_cast<TAlphaColor>(fRandom()),
                            .Width = 2000, .Cancel = false, .Points = {}};
      std::uniform_real_distribution<float> Anywhere(0.0F, 1.0F);
      for (int i = 0; i < 360; ++i)
        Progress.Points.push_back({Anywhere(fRandom), Anywhere(fRandom)});
      const TBytes Bytes = EncodeInkProgress(Progress);
      Write(Socket, EncodeResourceHead(++Sequence, Profile, fDesktopProfile, TResourceType::rtStream,
                                       cSceneProgressHint, static_cast<std::uint32_t>(Bytes.size())));
      Write(Socket, Bytes);
      ++fCounts.InkMessages;
    });
    QTimer::singleShot(200, Timer, [Timer] { Timer->start(33); });
    QObject::connect(Socket, &QTcpSocket::disconnected, Timer, [this, Timer] {
      Timer->stop();
      QTimer::singleShot(500, qApp, [this] { Ink(); });
    });
  }

  void TrickleHead() {
    auto *Socket = Open("127.0.8.1", cWebPort);
    auto *Timer = new QTimer(Socket);
    QObject::connect(Timer, &QTimer::timeout, Socket, [Socket, Step = std::size_t{0}]() mutable {
      static constexpr char cHead[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
      Socket->write(&cHead[std::min(Step++, sizeof cHead - 2)], 1);
    });
    Timer->start(1000);
    QObject::connect(Socket, &QTcpSocket::disconnected, Timer, [this, Timer] {
      Timer->stop();
      QTimer::singleShot(500, qApp, [this] { TrickleHead(); });
    });
  }

  void PostForever() {
    auto *Socket = Open("127.0.8.2", cWebPort);
    Socket->write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300000000\r\n\r\n");
    const auto More = [this, Socket] {
      while (Socket->state() == QAbstractSocket::ConnectedState && Unsent(*Socket) < 1024 * 1024) {
        Socket->write(fValue.constData(), 256 * 1024);
        fCounts.PageBytes += 256 * 1024;
      }
    };
    QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, More);
    QTimer::singleShot(100, Socket, More);
    QObject::connect(Socket, &QTcpSocket::disconnected, Socket,
                     [this] { QTimer::singleShot(500, qApp, [this] { PostForever(); }); });
  }

  void Trickle() {
    auto *Socket = Open("127.0.3.1");
    Write(Socket, Hello());
    auto *Timer = new QTimer(Socket);
    QObject::connect(Timer, &QTimer::timeout, Socket, [Socket, Step = std::size_t{0}]() mutable {
      const auto Ping = EncodeEmpty(TFrameType::ftPing);
      Write(Socket, TBytes{Ping[Step++ % Ping.size()]});
    });
    Timer->start(1000);
    QObject::connect(Socket, &QTcpSocket::disconnected, Timer, [this, Timer] {
      Timer->stop();
      QTimer::singleShot(500, qApp, [this] { Trickle(); });
    });
  }

  void Hoard(const char *From) {
    auto *Socket = Open(From);
    const TWireId Profile = NewId();
    Write(Socket, Hello());
    Write(Socket, EncodeConnect({{Profile, "Tolvane", "soak hoarder"}, fDesktopProfile}));
    auto Sequence = std::make_shared<std::uint32_t>(0);
    const auto More = [this, Socket, Profile, Sequence] {
      // Keeps about two resources in Qt's buffer: the rest is up to TCP flow control.
      while (Socket->state() == QAbstractSocket::ConnectedState && Unsent(*Socket) < 2 * cMaxResourceValue) {
        Write(Socket, EncodeResourceHead(++*Sequence, Profile, fDesktopProfile, TResourceType::rtStream, "Ignored",
                                         cMaxResourceValue));
        Socket->write(fValue);
        fCounts.HoardedBytes += cMaxResourceValue;
      }
    };
    QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, More);
    QObject::connect(Socket, &QSslSocket::encryptedBytesWritten, Socket, More); // drained by the kernel
    QTimer::singleShot(200, Socket, More);
    QObject::connect(Socket, &QTcpSocket::disconnected, Socket, [this, From] { QTimer::singleShot(500, qApp, [this, From] { Hoard(From); }); });
  }

  TAttackCounts &fCounts;
  QUdpSocket fProbe;
  QUdpSocket fFlood;
  bool fStarted = false;
  TWireId fDesktopProfile{};
  int fChurn = 0;
  int fPageChurn = 0;
  std::minstd_rand fRandom{7};
  QByteArray fValue{static_cast<qsizetype>(cMaxResourceValue), 'h'};
  std::vector<std::unique_ptr<QSslSocket>> fSockets;
  const TLanTls fTls{{}}; ///< the peers' one certificate
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication Application(argc, argv);
  const QStringList Args = QCoreApplication::arguments();
  if (Args.size() == 6 && Args[1] == "recordings")
    return WriteRecordings(Args[2], Args[3].toInt(), Args[4].toInt(), Args[5].toInt());
  if (Args.size() == 3 && Args[1] == "attack") {
    TAttackCounts Counts;
    const TAttack Attack(Args[2].toInt(), Counts);
    QCoreApplication::exec();
    if (Counts.Opened == 0) {
      std::fprintf(stderr, "soak_peers: no desktop answered on 127.0.0.1:%u\n", cDiscoveryPort);
      return 1;
    }
    std::printf("hostile peers: %d connections opened, %d closed by the desktop, %lld MiB offered under an "
                "ignored hint, %d probes, %d wide ink messages; page port: %d connections opened, %d closed by "
                "the desktop, %lld MiB of body offered\n",
                Counts.Opened, Counts.ClosedByDesktop, Counts.HoardedBytes >> 20, Counts.Probes, Counts.InkMessages,
                Counts.PageOpened, Counts.PageClosedByDesktop, Counts.PageBytes >> 20);
    return 0;
  }
  std::fprintf(stderr, "usage: soak_peers recordings DIR CLIENTS ROUNDS ROWS | attack SECONDS\n");
  return 2;
}
