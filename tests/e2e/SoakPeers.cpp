// SPDX-License-Identifier: GPL-3.0-or-later
// The soak test's helper: writes the honest clients' recordings, and plays a mix of hostile
// peers against a desktop on this machine for a bounded time, each from loopback addresses
// of its own as other hosts would be.
#include "recording/Recording.h"
#include "tether/Protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace TetherProtocol;

namespace {

constexpr std::uint16_t cDiscoveryPort = 47800;
constexpr std::uint16_t cTcpPort = 47801;

TWireId NewId() {
  TWireId Id{};
  const auto Uuid = QUuid::createUuid().toRfc4122();
  std::memcpy(Id.data(), Uuid.constData(), Id.size());
  return Id;
}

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

  QTcpSocket *Open(const char *From) {
    auto Socket = std::make_unique<QTcpSocket>();
    Socket->bind(QHostAddress(QString::fromLatin1(From)), 0);
    Socket->connectToHost(QHostAddress::LocalHost, cTcpPort);
    QObject::connect(Socket.get(), &QTcpSocket::disconnected, [this] { ++fCounts.ClosedByDesktop; });
    QObject::connect(Socket.get(), &QTcpSocket::readyRead, Socket.get(), [S = Socket.get()] { S->readAll(); });
    ++fCounts.Opened;
    fSockets.push_back(std::move(Socket));
    return fSockets.back().get();
  }

  static void Write(QTcpSocket *Socket, const TBytes &Bytes) {
    Socket->write(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()));
  }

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
      while (Socket->state() == QAbstractSocket::ConnectedState && Socket->bytesToWrite() < 2 * cMaxResourceValue) {
        Write(Socket, EncodeResourceHead(++*Sequence, Profile, fDesktopProfile, TResourceType::rtStream, "Ignored",
                                         cMaxResourceValue));
        Socket->write(fValue);
        fCounts.HoardedBytes += cMaxResourceValue;
      }
    };
    QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, More);
    QTimer::singleShot(200, Socket, More);
    QObject::connect(Socket, &QTcpSocket::disconnected, Socket, [this, From] { QTimer::singleShot(500, qApp, [this, From] { Hoard(From); }); });
  }

  TAttackCounts &fCounts;
  QUdpSocket fProbe;
  QUdpSocket fFlood;
  bool fStarted = false;
  TWireId fDesktopProfile{};
  int fChurn = 0;
  QByteArray fValue{static_cast<qsizetype>(cMaxResourceValue), 'h'};
  std::vector<std::unique_ptr<QTcpSocket>> fSockets;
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
                "ignored hint, %d probes\n",
                Counts.Opened, Counts.ClosedByDesktop, Counts.HoardedBytes >> 20, Counts.Probes);
    return 0;
  }
  std::fprintf(stderr, "usage: soak_peers recordings DIR CLIENTS ROUNDS ROWS | attack SECONDS\n");
  return 2;
}
