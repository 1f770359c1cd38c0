// SPDX-License-Identifier: GPL-3.0-or-later
// Accepting sessions and keeping them within their places.
#include "tether/LanListener.h"

#include "tether/TetherCore.h"
#include "tether/WireForms.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace {
/// How long the listener rests after failing to accept (out of file handles, say).
constexpr std::chrono::milliseconds cAcceptRetry{1000};

// Hands out TLS sockets, not yet encrypted: the session looks at the first byte before it
// starts the handshake.
class TTlsServer final : public QTcpServer {
protected:
  void incomingConnection(qintptr Descriptor) override {
    auto Socket = std::make_unique<QSslSocket>(this);
    if (Socket->setSocketDescriptor(Descriptor))
      addPendingConnection(Socket.release()); // parented to the server until taken
  }
};
} // namespace

TLanListener::TLanListener(TTetheringManagerCore &Core, TLanSession::TOwner &Owner)
    : fCore(Core), fOwner(Owner), fTls(Core.Settings.IdentityPath) {}

TLanListener::~TLanListener() = default;

std::uint16_t TLanListener::Listen() {
  const auto &Settings = fCore.Settings;
  fServer = std::make_unique<TTlsServer>();
  if (!fServer->listen(QHostAddress(QString::fromStdString(Settings.ListenAddress)), Settings.TcpPort)) {
    std::fprintf(stderr, "tether: cannot listen on TCP %s:%u: %s\n", Settings.ListenAddress.c_str(), Settings.TcpPort,
                 fServer->errorString().toLocal8Bit().constData());
    fServer.reset();
    return 0;
  }
  QObject::connect(fServer.get(), &QTcpServer::newConnection, fServer.get(), [this] { Accept(); });
  // Out of file handles, Qt stops accepting for good: try again a moment later instead.
  QObject::connect(fServer.get(), &QTcpServer::acceptError, fServer.get(), [this](QAbstractSocket::SocketError) {
    std::fprintf(stderr, "tether: cannot accept a connection: %s; trying again in a second\n",
                 fServer->errorString().toLocal8Bit().constData());
    fServer->pauseAccepting();
    QTimer::singleShot(cAcceptRetry, fServer.get(), [Server = fServer.get()] { Server->resumeAccepting(); });
  });
  return fServer->serverPort();
}

void TLanListener::Stop() {
  // Closed sessions move to the graveyard: Stop may run inside a handler of one of them.
  std::vector<TLanSession *> Open;
  for (const auto &Session : fSessions)
    Open.push_back(Session.get());
  for (auto *Session : Open)
    Session->Close(TLanSession::TEnd::seStopped);
  fServer.reset();
}

void TLanListener::DropClosed() { fGraveyard.clear(); }

void TLanListener::Accept() {
  while (fServer && fServer->hasPendingConnections()) {
    std::unique_ptr<QSslSocket> Socket(static_cast<QSslSocket *>(fServer->nextPendingConnection()));
    Socket->setParent(nullptr);
    if (!MakeRoomFor(Ipv4Text(Socket->peerAddress()), TPool::plUnadmitted, nullptr)) {
      Socket->abort();
      continue;
    }
    fSessions.push_back(
        std::make_unique<TLanSession>(fOwner, std::move(Socket), false, fCore.Settings, fTls, ++fLastSerial));
  }
}

TLanSession &TLanListener::AddOutgoing() {
  fSessions.push_back(
      std::make_unique<TLanSession>(fOwner, std::make_unique<QSslSocket>(), true, fCore.Settings, fTls, ++fLastSerial));
  return *fSessions.back();
}

void TLanListener::Remove(TLanSession &Session) {
  const auto Found =
      std::find_if(fSessions.begin(), fSessions.end(), [&](const auto &Item) { return Item.get() == &Session; });
  if (Found == fSessions.end())
    return;
  fGraveyard.push_back(std::move(*Found));
  fSessions.erase(Found);
  if (fGraveyard.size() == 1)
    fCore.Post([this] { fGraveyard.clear(); });
}

TLanSession *TLanListener::SessionOf(const std::string &ManagerIdentifier) const {
  for (const auto &Session : fSessions)
    if (Session->Listed() && Session->Peer().ManagerIdentifier == ManagerIdentifier)
      return Session.get();
  return nullptr;
}

TLanSession *TLanListener::SessionBySerial(std::uint64_t Serial) const {
  for (const auto &Session : fSessions)
    if (Session->Serial() == Serial)
      return Session.get();
  return nullptr;
}

bool TLanListener::InPool(const TLanSession &Session, TPool Pool) const {
  if (Session.Outgoing() || Session.State() == TLanSession::TState::ssClosed)
    return false;
  const bool Admitted = Session.State() == TLanSession::TState::ssReady && Session.MayChange();
  return Admitted == (Pool == TPool::plAdmitted);
}

bool TLanListener::MakeRoomFor(const QString &Source, TPool Pool, const TLanSession *Except) {
  const bool ForAdmitted = Pool == TPool::plAdmitted;
  std::vector<TLanSession *> Members;
  for (const auto &Session : fSessions)
    if (Session.get() != Except && InPool(*Session, Pool))
      Members.push_back(Session.get());
  std::map<QString, std::size_t> PerSource;
  for (auto *Member : Members)
    ++PerSource[Member->PeerAddress()];
  // Admitted sessions: the one whose last frame beyond a keepalive is oldest goes, so
  // keepalives alone hold no place. Others: one not yet greeted (the oldest), else the
  // oldest from the address holding the most places, so many sessions from a few addresses
  // go before a newcomer's.
  const auto Victim = [&](bool OnlySource) {
    TLanSession *Chosen = nullptr;
    const auto Rank = [&](const TLanSession &S) {
      const bool Greeting = S.State() == TLanSession::TState::ssGreeting;
      return std::tuple(Greeting ? 1 : 0, ForAdmitted ? std::size_t{0} : PerSource[S.PeerAddress()],
                        ForAdmitted ? static_cast<std::uint64_t>(S.IdleFor()) : ~S.Serial());
    };
    for (auto *Member : Members)
      if ((!OnlySource || Member->PeerAddress() == Source) && (!Chosen || Rank(*Member) > Rank(*Chosen)))
        Chosen = Member;
    return Chosen;
  };
  const auto Displace = [&Members](TLanSession *Chosen) {
    if (!Chosen)
      return false;
    Chosen->Report("displaced by a newcomer");
    std::erase(Members, Chosen);
    Chosen->Close(TLanSession::TEnd::seLost);
    return true;
  };
  const auto &Settings = fCore.Settings;
  const std::size_t PerSourceCap = ForAdmitted ? Settings.MaxConnectionsPerSource : Settings.MaxUnadmittedPerSource;
  const std::size_t Cap = ForAdmitted ? Settings.MaxConnections : Settings.MaxUnadmitted;
  if (PerSource[Source] >= PerSourceCap && !Displace(Victim(true)))
    return false;
  if (Members.size() >= Cap && !Displace(Victim(false)))
    return false;
  return true;
}
