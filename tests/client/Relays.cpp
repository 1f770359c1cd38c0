// SPDX-License-Identifier: GPL-3.0-or-later
// The sniffing relay and the relay in the middle.
#include "Relays.h"

#include "EventWait.h"
#include "tether/LanTls.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>
#include <vector>

namespace {

// Hands out sockets that already start TLS as a server, with the relay's own certificate.
class TRelayServer final : public QTcpServer {
public:
  TRelayServer(const TLanTls *Tls) : fTls(Tls) {}

protected:
  void incomingConnection(qintptr Descriptor) override {
    auto Socket = std::make_unique<QSslSocket>(this);
    if (!Socket->setSocketDescriptor(Descriptor))
      return;
    if (fTls) {
      fTls->Configure(*Socket);
      Socket->startServerEncryption();
    }
    addPendingConnection(Socket.release());
  }

private:
  const TLanTls *fTls;
};

} // namespace

TRelay::TRelay(TKind Kind, std::uint16_t Target) : fKind(Kind), fTarget(Target) {
  start();
  WaitUntil([this] { return Port() != 0; }, std::chrono::seconds(5));
}

TRelay::~TRelay() {
  quit();
  wait();
}

QByteArray TRelay::ToDesktop() const {
  const std::lock_guard Lock(fMutex);
  return fToDesktop;
}

QByteArray TRelay::ToClient() const {
  const std::lock_guard Lock(fMutex);
  return fToClient;
}

void TRelay::Keep(bool Upstream, const QByteArray &Bytes) {
  const std::lock_guard Lock(fMutex);
  (Upstream ? fToDesktop : fToClient).append(Bytes);
}

void TRelay::Work() {
  const bool Terminate = fKind == TKind::rkTerminate;
  // Two certificates of its own: one shown to the client as the desktop's, one to the desktop
  // as the client's.
  const TLanTls AsDesktop({});
  const TLanTls AsClient({});
  TRelayServer Server(Terminate ? &AsDesktop : nullptr);
  std::vector<std::unique_ptr<QSslSocket>> Sockets;
  QObject::connect(&Server, &QTcpServer::newConnection, &Server, [&] {
    while (Server.hasPendingConnections()) {
      auto *Client = static_cast<QSslSocket *>(Server.nextPendingConnection());
      Client->setParent(nullptr);
      auto Desktop = std::make_unique<QSslSocket>();
      auto *Up = Desktop.get();
      if (Terminate) {
        AsClient.Configure(*Up);
        Up->connectToHostEncrypted(QStringLiteral("127.0.0.1"), fTarget);
      } else {
        Up->connectToHost(QHostAddress::LocalHost, fTarget);
      }
      const auto Carry = [this](QSslSocket *From, QSslSocket *To, bool Upstream) {
        QObject::connect(From, &QSslSocket::readyRead, To, [this, From, To, Upstream] {
          const QByteArray Bytes = From->readAll();
          Keep(Upstream, Bytes);
          To->write(Bytes);
        });
        QObject::connect(From, &QSslSocket::disconnected, To, [To] { To->disconnectFromHost(); });
      };
      Carry(Client, Up, true);
      Carry(Up, Client, false);
      Sockets.emplace_back(Client);
      Sockets.push_back(std::move(Desktop));
    }
  });
  // The desktop's port on another loopback address: to the client it is the desktop's
  // address, as a relay on the path would be.
  Server.listen(QHostAddress(QStringLiteral("127.0.0.2")), fTarget);
  fPort = Server.serverPort();
  exec();
  for (auto &Socket : Sockets)
    Socket->disconnect();
}
