// SPDX-License-Identifier: GPL-3.0-or-later
// The LAN adapter: discovery over UDP, the TCP listener, and what each frame of a session
// means. Runs on the communication thread only; never blocks it.
#include "tether/LanAdapter.h"

#include "admission/AdmissionCrypto.h"

#include "tether/RemoteResource.h"
#include "tether/TetherCore.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>

using namespace TetherProtocol;

namespace {

/// The one adapter there is; AllowedAdapters must name it for the manager to listen.
constexpr const char *cNetworkAdapter = "Network";
/// How long the listener rests after failing to accept (out of file handles, say).
constexpr std::chrono::milliseconds cAcceptRetry{1000};
/// Profile pairs one session may connect: as many as a manager announces.
constexpr std::size_t cMaxPairsPerSession = cMaxProfiles;
/// CONNECT frames a session not admitted may send in its life.
constexpr int cMaxUnadmittedConnects = 16;
/// Discovery sources whose last reply is remembered.
constexpr std::size_t cMaxSourcesTracked = 4096;
/// Probes waiting for the reply budget, how often it is handed out, and how long one waits.
constexpr std::size_t cMaxWaitingProbes = 256;
constexpr std::chrono::milliseconds cAnswerTick{20};
constexpr std::chrono::milliseconds cProbeShelfLife{1000};

TTetheringManagerInfo ManagerInfoOf(const TWireIdentity &Identity, const QString &Address) {
  TTetheringManagerInfo Info;
  Info.ManagerIdentifier = IdToText(Identity.ManagerId);
  Info.ManagerText = Identity.Text;
  Info.Address = Address.toStdString();
  Info.TcpPort = Identity.TcpPort;
  Info.ProtocolVersion = cVersion;
  for (const auto &Profile : Identity.Profiles)
    Info.Profiles.push_back(ToProfileInfo(Identity.ManagerId, Profile));
  return Info;
}

QByteArray BytesOf(std::span<const std::uint8_t> Bytes) {
  return QByteArray(reinterpret_cast<const char *>(Bytes.data()), static_cast<qsizetype>(Bytes.size()));
}

template <std::size_t N> std::array<std::uint8_t, N> ArrayOf(const QByteArray &Bytes) {
  std::array<std::uint8_t, N> Out{};
  std::copy_n(Bytes.constData(), std::min<std::size_t>(N, static_cast<std::size_t>(Bytes.size())), reinterpret_cast<char *>(Out.data()));
  return Out;
}

QString Ipv4Text(const QHostAddress &Address) {
  bool Ok = false;
  const quint32 V4 = Address.toIPv4Address(&Ok);
  return Ok ? QHostAddress(V4).toString() : Address.toString();
}

// Reads every pending datagram, handing the valid ones to Handle; oversized ones are
// discarded unread.
template <typename F> void ReadDatagrams(QUdpSocket &Socket, F &&Handle) {
  while (Socket.hasPendingDatagrams()) {
    const qint64 Size = Socket.pendingDatagramSize();
    if (Size < 0 || static_cast<std::size_t>(Size) > cMaxDatagramSize) {
      Socket.readDatagram(nullptr, 0);
      continue;
    }
    std::array<std::uint8_t, cMaxDatagramSize> Bytes{};
    QHostAddress Sender;
    quint16 SenderPort = 0;
    const qint64 Got = Socket.readDatagram(reinterpret_cast<char *>(Bytes.data()), Size, &Sender, &SenderPort);
    if (Got < 0)
      continue;
    if (auto Datagram = ParseDatagram(std::span(Bytes).first(static_cast<std::size_t>(Got))))
      Handle(*Datagram, Sender, SenderPort);
  }
}

} // namespace

TLanAdapter::TLanAdapter(TTetheringManagerCore &Core)
    : fCore(Core), fReplyTokens(static_cast<double>(Core.Settings.MaxRepliesPerSecond)) {}

TLanAdapter::~TLanAdapter() = default;

// --- Listening -----------------------------------------------------------------------------

void TLanAdapter::Start() {
  Stop();
  bool Wanted = false;
  {
    const std::lock_guard Lock(fCore.Mutex);
    Wanted = fCore.Enabled && fCore.AllowedAdapters == cNetworkAdapter;
  }
  if (!Wanted)
    return;
  const QHostAddress Address(QString::fromStdString(fCore.Settings.ListenAddress));
  fResponder = std::make_unique<QUdpSocket>();
  if (!fResponder->bind(Address, fCore.Settings.DiscoveryPort)) {
    std::fprintf(stderr, "tether: cannot bind UDP %s:%u: %s\n", fCore.Settings.ListenAddress.c_str(),
                 fCore.Settings.DiscoveryPort, fResponder->errorString().toLocal8Bit().constData());
    fResponder.reset();
  } else {
    connect(fResponder.get(), &QUdpSocket::readyRead, this, [this] { AnswerProbes(); });
  }
  fServer = std::make_unique<QTcpServer>();
  if (!fServer->listen(Address, fCore.Settings.TcpPort)) {
    std::fprintf(stderr, "tether: cannot listen on TCP %s:%u: %s\n", fCore.Settings.ListenAddress.c_str(),
                 fCore.Settings.TcpPort, fServer->errorString().toLocal8Bit().constData());
    fServer.reset();
  } else {
    connect(fServer.get(), &QTcpServer::newConnection, this, [this] { Accept(); });
    // Out of file handles, Qt stops accepting for good: try again a moment later instead.
    connect(fServer.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
      std::fprintf(stderr, "tether: cannot accept a connection: %s; trying again in a second\n",
                   fServer->errorString().toLocal8Bit().constData());
      fServer->pauseAccepting();
      QTimer::singleShot(cAcceptRetry, fServer.get(), [Server = fServer.get()] { Server->resumeAccepting(); });
    });
  }
  fCore.SetBoundPorts(fResponder ? fResponder->localPort() : 0, fServer ? fServer->serverPort() : 0);
}

void TLanAdapter::Stop() {
  // Closed sessions move to the graveyard: Stop may run inside a handler of one of them.
  std::vector<TLanSession *> Open;
  for (const auto &Session : fSessions)
    Open.push_back(Session.get());
  for (auto *Session : Open)
    Session->Close(TLanSession::TEnd::seStopped);
  fResponder.reset();
  fWaitingProbes.clear();
  fAnswerTimer.reset();
  fServer.reset();
  fDiscoveryTimer.reset();
  fProber.reset();
  fCodeTimer.reset();
  fCore.SetBoundPorts(0, 0);
}

void TLanAdapter::Shutdown() {
  Stop();
  fGraveyard.clear();
}

void TLanAdapter::Accept() {
  while (fServer && fServer->hasPendingConnections()) {
    std::unique_ptr<QTcpSocket> Socket(fServer->nextPendingConnection());
    Socket->setParent(nullptr);
    if (!MakeRoomFor(Ipv4Text(Socket->peerAddress()), TPool::plUnadmitted, nullptr)) {
      Socket->abort();
      continue;
    }
    fSessions.push_back(std::make_unique<TLanSession>(*this, std::move(Socket), false, fCore.Settings.Timeouts, ++fLastSerial));
  }
}

// --- Discovery -----------------------------------------------------------------------------

bool TLanAdapter::InPool(const TLanSession &Session, TPool Pool) const {
  if (Session.Outgoing() || Session.State() == TLanSession::TState::ssClosed)
    return false;
  const bool Admitted = Session.State() == TLanSession::TState::ssReady && MayChange(Session);
  return Admitted == (Pool == TPool::plAdmitted);
}

bool TLanAdapter::MakeRoomFor(const QString &Source, TPool Pool, const TLanSession *Except) {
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
  const auto Displace = [this, &Members](TLanSession *Chosen) {
    if (!Chosen)
      return false;
    Report(*Chosen, "displaced by a newcomer");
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

bool TLanAdapter::SourceAllowed(quint32 Address) {
  if (!fReplyWindow.isValid() || fReplyWindow.elapsed() >= 1000) {
    fReplyWindow.start();
    fRepliesBySource.clear();
  }
  // Bounded bookkeeping: a flood from many spoofed sources meets the global ceiling anyway.
  if (fRepliesBySource.size() >= cMaxSourcesTracked && fRepliesBySource.count(Address) == 0)
    return false;
  auto &FromSource = fRepliesBySource[Address];
  if (FromSource >= fCore.Settings.MaxRepliesPerSourcePerSecond)
    return false;
  ++FromSource;
  return true;
}

void TLanAdapter::AnswerProbes() {
  if (!fReplyClock.isValid())
    fReplyClock.start();
  ReadDatagrams(*fResponder, [this](const TDatagram &Datagram, const QHostAddress &Sender, quint16 Port) {
    const quint32 Address = Sender.toIPv4Address();
    if (Datagram.Kind != TDatagramKind::dkProbe || Datagram.Identity.ManagerId == fCore.ManagerId || !SourceAllowed(Address))
      return;
    // Probes wait a moment, so that the budget goes to the sources answered least lately:
    // a flood from many sources, each under its own limit, cannot starve one that asks once.
    const auto Last = [this](quint32 Source) {
      const auto Found = fLastReplied.find(Source);
      return Found == fLastReplied.end() ? std::numeric_limits<qint64>::min() : Found->second;
    };
    if (fWaitingProbes.size() >= cMaxWaitingProbes) {
      const auto Newest = std::max_element(fWaitingProbes.begin(), fWaitingProbes.end(),
                                           [&](const auto &A, const auto &B) { return Last(A.Source) < Last(B.Source); });
      if (Last(Newest->Source) <= Last(Address))
        return;
      fWaitingProbes.erase(Newest);
    }
    fWaitingProbes.push_back({Address, Port, fReplyClock.elapsed()});
  });
  if (!fAnswerTimer) {
    fAnswerTimer = std::make_unique<QTimer>();
    connect(fAnswerTimer.get(), &QTimer::timeout, this, [this] { SendReplies(); });
  }
  if (!fWaitingProbes.empty() && !fAnswerTimer->isActive())
    fAnswerTimer->start(cAnswerTick);
}

void TLanAdapter::SendReplies() {
  const qint64 Now = fReplyClock.elapsed();
  const auto Rate = static_cast<double>(fCore.Settings.MaxRepliesPerSecond);
  fReplyTokens = std::min(Rate, fReplyTokens + Rate * static_cast<double>(Now - fTokensAt) / 1000.0);
  fTokensAt = Now;
  std::erase_if(fWaitingProbes, [&](const TWaitingProbe &Probe) { return Now - Probe.Arrived > cProbeShelfLife.count(); });
  const auto Last = [this](quint32 Source) {
    const auto Found = fLastReplied.find(Source);
    return Found == fLastReplied.end() ? std::numeric_limits<qint64>::min() : Found->second;
  };
  std::stable_sort(fWaitingProbes.begin(), fWaitingProbes.end(),
                   [&](const auto &A, const auto &B) { return Last(A.Source) < Last(B.Source); });
  std::size_t Sent = 0;
  if (fResponder) {
    const auto Reply = EncodeReply(fCore.Identity());
    for (; Sent < fWaitingProbes.size() && fReplyTokens >= 1; ++Sent) {
      const auto &Probe = fWaitingProbes[Sent];
      fResponder->writeDatagram(reinterpret_cast<const char *>(Reply.data()), static_cast<qint64>(Reply.size()),
                                QHostAddress(Probe.Source), Probe.Port);
      fReplyTokens -= 1;
      if (fLastReplied.size() >= cMaxSourcesTracked && fLastReplied.count(Probe.Source) == 0)
        fLastReplied.erase(std::min_element(fLastReplied.begin(), fLastReplied.end(),
                                            [](const auto &A, const auto &B) { return A.second < B.second; }));
      fLastReplied[Probe.Source] = Now;
    }
  }
  fWaitingProbes.erase(fWaitingProbes.begin(), fWaitingProbes.begin() + static_cast<std::ptrdiff_t>(Sent));
  if (fWaitingProbes.empty())
    fAnswerTimer->stop();
}

void TLanAdapter::Discover(const TDiscoveryOptions &Options) {
  fFound.clear();
  if (!fProber) {
    fProber = std::make_unique<QUdpSocket>();
    if (!fProber->bind(QHostAddress(QString::fromStdString(fCore.Settings.ListenAddress)), 0))
      std::fprintf(stderr, "tether: cannot bind the discovery socket: %s\n",
                   fProber->errorString().toLocal8Bit().constData());
    connect(fProber.get(), &QUdpSocket::readyRead, this, [this] { CollectReplies(); });
  }
  const auto Probe = EncodeProbe(fCore.ManagerId);
  const auto SendTo = [&](const QHostAddress &Address, quint16 Port) {
    fProber->writeDatagram(reinterpret_cast<const char *>(Probe.data()), static_cast<qint64>(Probe.size()), Address, Port);
  };
  for (const auto &Target : Options.Targets)
    SendTo(QHostAddress(QString::fromStdString(Target.Address)), Target.Port);
  if (Options.Broadcast) {
    // Each interface's own broadcast address: the default route alone misses the others.
    for (const auto &Interface : QNetworkInterface::allInterfaces()) {
      const auto Flags = Interface.flags();
      if (!Flags.testFlag(QNetworkInterface::IsUp) || !Flags.testFlag(QNetworkInterface::CanBroadcast))
        continue;
      for (const auto &Entry : Interface.addressEntries())
        if (Entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !Entry.broadcast().isNull())
          SendTo(Entry.broadcast(), Options.BroadcastPort);
    }
  }
  fDiscoveryTimer = std::make_unique<QTimer>();
  fDiscoveryTimer->setSingleShot(true);
  connect(fDiscoveryTimer.get(), &QTimer::timeout, this, [this] { FinishDiscovery(); });
  fDiscoveryTimer->start(Options.Timeout);
}

void TLanAdapter::CollectReplies() {
  ReadDatagrams(*fProber, [this](const TDatagram &Datagram, const QHostAddress &Sender, quint16) {
    if (Datagram.Kind != TDatagramKind::dkReply || Datagram.Identity.ManagerId == fCore.ManagerId ||
        !fDiscoveryTimer || !fDiscoveryTimer->isActive())
      return;
    auto Info = ManagerInfoOf(Datagram.Identity, Ipv4Text(Sender));
    std::erase_if(fFound, [&](const auto &Known) { return Known.ManagerIdentifier == Info.ManagerIdentifier; });
    fFound.push_back(std::move(Info));
  });
}

void TLanAdapter::FinishDiscovery() {
  fCore.RaiseManagerEvent("OnEndManagersDiscovery", [Found = fFound](TTetheringManager &Manager) {
    if (Manager.OnEndManagersDiscovery)
      Manager.OnEndManagersDiscovery(Manager, Found);
  });
}

// --- Pairing -------------------------------------------------------------------------------

TLanSession *TLanAdapter::ReadySession(const std::string &ManagerIdentifier) const {
  for (const auto &Session : fSessions)
    if (Session->State() == TLanSession::TState::ssReady && !Session->Shadow &&
        Session->Peer().ManagerIdentifier == ManagerIdentifier)
      return Session.get();
  return nullptr;
}

std::shared_ptr<TAdmissionGate> TLanAdapter::Gate() const {
  const std::lock_guard Lock(fCore.Mutex);
  return fCore.Gate;
}

std::size_t TLanAdapter::FrameLimit(const TLanSession &Session) const {
  return Session.Outgoing() || MayChange(Session) ? std::numeric_limits<std::size_t>::max()
                                                   : fCore.Settings.MaxUnadmittedBytes;
}

std::size_t TLanAdapter::UnreadLimit(const TLanSession &Session) const {
  if (Session.Outgoing())
    return std::numeric_limits<std::size_t>::max(); // what we send of our own: its sender waits for it
  return Session.State() == TLanSession::TState::ssReady && MayChange(Session) ? fCore.Settings.MaxUnreadPerSession
                                                                               : fCore.Settings.MaxUnadmittedBytes;
}

bool TLanAdapter::MayChange(const TLanSession &Session) const {
  if (Session.Outgoing() || Session.Admitted)
    return true;
  const auto Gate = this->Gate();
  return !Session.Shadow && (!Gate || Gate->OpenBoard());
}

TTetheringManagerInfoList TLanAdapter::WaitingManagers() const {
  TTetheringManagerInfoList Waiting;
  for (const auto &Session : fSessions)
    if (Session->State() == TLanSession::TState::ssReady && !MayChange(*Session))
      Waiting.push_back(Session->Peer());
  return Waiting;
}

TTetheringManagerInfoList TLanAdapter::AdmittedManagers() const {
  TTetheringManagerInfoList Admitted;
  for (const auto &Session : fSessions)
    if (Session->State() == TLanSession::TState::ssReady && !Session->Shadow && MayChange(*Session))
      Admitted.push_back(Session->Peer());
  return Admitted;
}

void TLanAdapter::Pair(const TTetheringManagerInfo &Manager, TReply Reply) {
  for (const auto &Session : fSessions) {
    const auto &Peer = Session->Peer();
    const bool Same = Manager.ManagerIdentifier.empty()
                          ? Peer.Address == Manager.Address && Peer.TcpPort == Manager.TcpPort
                          : Peer.ManagerIdentifier == Manager.ManagerIdentifier;
    if (Session->State() == TLanSession::TState::ssReady && Same) {
      Settle(Reply, true); // already paired
      return;
    }
  }
  const QHostAddress Address(QString::fromStdString(Manager.Address));
  if (Address.isNull() || Manager.TcpPort == 0) {
    Settle(Reply, false);
    return;
  }
  auto Session = std::make_unique<TLanSession>(*this, std::make_unique<QTcpSocket>(), true, fCore.Settings.Timeouts, ++fLastSerial);
  Session->Expected = IdFromText(Manager.ManagerIdentifier);
  Session->PairReply = std::move(Reply);
  fSessions.push_back(std::move(Session));
  fSessions.back()->ConnectTo(Address.toString(), Manager.TcpPort);
}

void TLanAdapter::SessionConnected(TLanSession &Session) {
  Session.Write(EncodeGreeting(TFrameType::ftHello, {fCore.Identity(), Session.Expected}));
}

void TLanAdapter::Refuse(TLanSession &Session, TRefuseReason Reason) {
  Session.Write(EncodeRefuse({Reason, cVersion}));
  Session.CloseAfterWriting(TLanSession::TEnd::seLost);
}

void TLanAdapter::Greet(TLanSession &Session, const TFrameView &Frame) {
  if (Frame.Type != TFrameType::ftHello) {
    Report(Session, "first frame is not a greeting");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const auto Version = GreetingVersion(Frame.Body);
  if (Version && *Version != cVersion) {
    Refuse(Session, TRefuseReason::rrVersion);
    return;
  }
  const auto Hello = DecodeGreeting(Frame.Body);
  if (!Hello) {
    Report(Session, "malformed greeting");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const TWireId Any{};
  if (Hello->Target != Any && Hello->Target != fCore.ManagerId) {
    Refuse(Session, TRefuseReason::rrWrongManager);
    return;
  }
  if (Hello->Identity.ManagerId == fCore.ManagerId) {
    Refuse(Session, TRefuseReason::rrSelf);
    return;
  }
  Session.Write(EncodeGreeting(TFrameType::ftWelcome, {fCore.Identity(), Hello->Identity.ManagerId}));
  // Every session starts with a challenge; a peer that never answers it may still connect
  // and hear the name, but its resources are refused.
  const auto Gate = this->Gate();
  Session.Admitted = !Gate || Gate->OpenBoard();
  if (Session.Admitted)
    MakeRoomFor(Session.PeerAddress(), TPool::plAdmitted, &Session);
  Session.ListenerNonce = ArrayOf<16>(Admission::RandomBytes(Admission::cNonceSize));
  Session.Write(EncodeChallenge({Gate ? ArrayOf<16>(Gate->Store().BoardId()) : TWireId{}, Session.ListenerNonce,
                                 Session.Admitted}));
  BecomeReady(Session, Hello->Identity);
}

void TLanAdapter::Welcomed(TLanSession &Session, const TFrameView &Frame) {
  if (Frame.Type == TFrameType::ftRefuse) {
    const auto Refusal = DecodeRefuse(Frame.Body);
    std::fprintf(stderr, "tether: %s refused the pairing (reason %d)\n", Session.PeerAddress().toLocal8Bit().constData(),
                 Refusal ? static_cast<int>(Refusal->Reason) : -1);
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const auto Welcome = Frame.Type == TFrameType::ftWelcome ? DecodeGreeting(Frame.Body) : std::nullopt;
  const TWireId Any{};
  if (!Welcome || Welcome->Target != fCore.ManagerId ||
      (Session.Expected != Any && Welcome->Identity.ManagerId != Session.Expected)) {
    Report(Session, "bad welcome");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  BecomeReady(Session, Welcome->Identity);
  Settle(std::exchange(Session.PairReply, nullptr), true);
}

void TLanAdapter::BecomeReady(TLanSession &Session, const TWireIdentity &Identity) {
  auto Info = ManagerInfoOf(Identity, Session.PeerAddress());
  // A manager that pairs again replaces its old session; the old one ends without an event.
  // A greeting that reuses the id of an admitted peer replaces nothing until it proves
  // itself: anyone can read an id off the network.
  if (auto *Old = ReadySession(Info.ManagerIdentifier)) {
    if (!Session.Admitted && Old->Admitted) {
      Session.Shadow = true;
      Session.SetReady(Info);
      return;
    }
    Old->Close(TLanSession::TEnd::seStopped);
  }
  Session.SetReady(Info);
  fCore.AddPaired(Info);
  fCore.RaiseManagerEvent("OnPairedManager", [Info](TTetheringManager &Manager) {
    if (Manager.OnPairedManager)
      Manager.OnPairedManager(Manager, Info);
  });
}

void TLanAdapter::Unpair(const std::string &ManagerIdentifier) {
  if (auto *Session = ReadySession(ManagerIdentifier)) {
    Session->Write(EncodeEmpty(TFrameType::ftUnpair));
    Session->CloseAfterWriting(TLanSession::TEnd::seUnpairedHere);
  }
}

void TLanAdapter::SessionClosed(TLanSession &Session) {
  {
    // Handlers of its resources not yet started will not run: a peer that reconnects learns
    // from CONNECTED which ones did, and sends the others again.
    const std::lock_guard Lock(fDeliveries->Mutex);
    *Session.Gone = true;
  }
  const auto Found = std::find_if(fSessions.begin(), fSessions.end(), [&](const auto &Item) { return Item.get() == &Session; });
  if (Found != fSessions.end()) {
    fGraveyard.push_back(std::move(*Found));
    fSessions.erase(Found);
    if (fGraveyard.size() == 1)
      fCore.Post([this] { fGraveyard.clear(); });
  }
  const auto Info = Session.Peer();
  if (Session.Shadow)
    return; // never listed, so nobody to tell
  // Never paired, or still paired through a newer session: nobody to tell. A session that a
  // newer one replaces closes before the newer one is ready.
  if (Info.ManagerIdentifier.empty() || ReadySession(Info.ManagerIdentifier))
    return;
  fCore.RemovePaired(Info.ManagerIdentifier);
  const char *Event = nullptr;
  if (Session.End() == TLanSession::TEnd::seUnpairedByPeer)
    Event = "OnUnPairManager";
  else if (Session.End() == TLanSession::TEnd::seLost)
    Event = "OnLostConnection";
  if (Event == nullptr)
    return;
  const bool Unpaired = Session.End() == TLanSession::TEnd::seUnpairedByPeer;
  fCore.RaiseManagerEvent(Event, [Info, Unpaired](TTetheringManager &Manager) {
    auto &Handler = Unpaired ? Manager.OnUnPairManager : Manager.OnLostConnection;
    if (Handler)
      Handler(Manager, Info);
  });
}

void TLanAdapter::Report(TLanSession &Session, const char *What) {
  std::fprintf(stderr, "tether: closing the session with %s: %s\n", Session.PeerAddress().toLocal8Bit().constData(), What);
}

// --- Frames of a ready session -------------------------------------------------------------

void TLanAdapter::SessionFrame(TLanSession &Session, const TFrameView &Frame) {
  if (Session.State() == TLanSession::TState::ssGreeting) {
    if (Session.Outgoing())
      Welcomed(Session, Frame);
    else
      Greet(Session, Frame);
    return;
  }
  bool Valid = true;
  switch (Frame.Type) {
  case TFrameType::ftConnect:
    if (const auto Request = DecodeConnect(Frame.Body))
      ConnectRequested(Session, *Request);
    else
      Valid = false;
    break;
  case TFrameType::ftConnected:
    if (const auto Answer = DecodeConnected(Frame.Body))
      ConnectAnswered(Session, *Answer);
    else
      Valid = false;
    break;
  case TFrameType::ftResource:
    if (const auto Resource = DecodeResource(Frame.Body))
      ResourceArrived(Session, *Resource);
    else
      Valid = false;
    break;
  case TFrameType::ftAck:
    if (const auto Ack = DecodeAck(Frame.Body)) {
      if (const auto Waiting = Session.PendingAcks.find(Ack->Sequence); Waiting != Session.PendingAcks.end()) {
        const auto Reply = Waiting->second;
        Session.PendingAcks.erase(Waiting);
        Settle(Reply, TSendResult{TSendOutcome::soAnswered, Ack->Status, Ack->Sequence});
      }
    } else {
      Valid = false;
    }
    break;
  case TFrameType::ftUnpair:
    // An unpair from a peer that may change nothing clears nothing: it is only a goodbye.
    Session.Close(MayChange(Session) ? TLanSession::TEnd::seUnpairedByPeer : TLanSession::TEnd::seLost);
    break;
  case TFrameType::ftChallenge:
    if (const auto Challenge = Session.Outgoing() ? DecodeChallenge(Frame.Body) : std::nullopt)
      ChallengeArrived(Session, *Challenge);
    else
      Valid = false;
    break;
  case TFrameType::ftAdmit:
    if (const auto Request = Session.Outgoing() ? std::nullopt : DecodeAdmit(Frame.Body))
      AdmitRequested(Session, *Request);
    else
      Valid = false;
    break;
  case TFrameType::ftAdmission:
    if (const auto Answer = Session.Outgoing() ? DecodeAdmission(Frame.Body) : std::nullopt)
      AdmissionAnswered(Session, *Answer);
    else
      Valid = false;
    break;
  case TFrameType::ftPing:
    break;
  case TFrameType::ftHello:
  case TFrameType::ftWelcome:
  case TFrameType::ftRefuse:
    Valid = false;
    break;
  }
  if (!Valid) {
    Report(Session, "malformed frame");
    Session.Close(TLanSession::TEnd::seLost);
  }
}

void TLanAdapter::RaiseAfterConnect(const TWireId &Local, const TTetheringProfileInfo &Remote) {
  const auto Profile = fCore.FindProfile(Local);
  if (!Profile)
    return;
  // Raised here, on the communication thread, as the profile's contract says.
  const auto Handler = Profile->Profile->OnAfterConnectProfile.Get();
  CallHandler("OnAfterConnectProfile", [&] {
    if (Handler)
      Handler(*Profile->Profile, Remote);
  });
}

void TLanAdapter::ConnectRequested(TLanSession &Session, const TConnect &Request) {
  // Each pair a session connects is kept for its life, and each CONNECT raises a handler
  // that sends: both are bounded.
  const bool Known = Session.Connections.count({Request.To, Request.From.Id}) != 0;
  if ((!Known && Session.Connections.size() >= cMaxPairsPerSession) ||
      (!MayChange(Session) && ++Session.Connects > cMaxUnadmittedConnects)) {
    Report(Session, "too many profile connections");
    Session.Close(TLanSession::TEnd::seLost);
    return;
  }
  const auto Local = fCore.FindProfile(Request.To);
  TConnectStatus Status = TConnectStatus::csConnected;
  if (!Local)
    Status = TConnectStatus::csNoSuchProfile;
  else if (Local->Group != Request.From.Group)
    Status = TConnectStatus::csOtherGroup;
  Session.Write(EncodeConnected({Request.From.Id, Request.To, Status,
                                 Status == TConnectStatus::csConnected ? fDeliveries->Last({Request.To, Request.From.Id}) : 0}));
  if (Status != TConnectStatus::csConnected)
    return;
  const auto Remote = ToProfileInfo(IdFromText(Session.Peer().ManagerIdentifier), Request.From);
  Session.Connections.insert({Request.To, Request.From.Id});
  Session.RemoteProfiles[Request.From.Id] = Remote;
  if (!Session.Shadow)
    fCore.AddRemoteProfile(Remote);
  RaiseAfterConnect(Request.To, Remote);
}

void TLanAdapter::Connect(const TWireId &Local, const TTetheringProfileInfo &Remote, TReply Reply) {
  auto *Session = ReadySession(Remote.ManagerIdentifier);
  const auto Profile = fCore.FindProfile(Local);
  const auto RemoteId = IdFromText(Remote.ProfileIdentifier);
  if (!Session || !Profile) {
    Settle(Reply, false);
    return;
  }
  const TLanSession::TConnection Key{Local, RemoteId};
  if (Session->Connections.count(Key) != 0) {
    Settle(Reply, true);
    return;
  }
  if (const auto Old = Session->PendingConnects.find(Key); Old != Session->PendingConnects.end()) {
    Settle(Old->second.second, false);
    Session->PendingConnects.erase(Old);
  }
  Session->PendingConnects[Key] = {Remote, std::move(Reply)};
  Session->Write(EncodeConnect({{Local, Profile->Group, Profile->Text}, RemoteId}));
}

void TLanAdapter::ConnectAnswered(TLanSession &Session, const TConnected &Answer) {
  const TLanSession::TConnection Key{Answer.From, Answer.To};
  const auto Pending = Session.PendingConnects.find(Key);
  if (Pending == Session.PendingConnects.end())
    return; // an answer nobody waits for any more
  auto [Remote, Reply] = std::move(Pending->second);
  Session.PendingConnects.erase(Pending);
  if (Answer.Status == TConnectStatus::csConnected) {
    fCore.SetPeerHandled(Key, Answer.LastHandled);
    Session.Connections.insert(Key);
    Session.RemoteProfiles[Answer.To] = Remote;
    RaiseAfterConnect(Answer.From, Remote);
  }
  Settle(Reply, Answer.Status == TConnectStatus::csConnected);
}

std::uint32_t TLanAdapter::NextSequence(const TLanSession::TConnection &Pair) {
  constexpr std::size_t cMaxPairs = 4096;
  auto [Entry, Added] = fSequences.try_emplace(Pair, 0);
  if (Added) {
    fSequenceOrder.push_back(Pair);
    if (fSequenceOrder.size() > cMaxPairs) {
      fSequences.erase(fSequenceOrder.front());
      fSequenceOrder.pop_front();
    }
  }
  if (++Entry->second == 0)
    Entry->second = 1; // 0 means "none" in CONNECTED
  return Entry->second;
}

std::uint32_t TLanAdapter::Send(const TOutgoingResource &Resource, TSendReply Reply) {
  auto *Session = ReadySession(Resource.ToManager);
  if (!Session || Session->Connections.count({Resource.From, Resource.To}) == 0)
    return 0;
  const auto Sequence = NextSequence({Resource.From, Resource.To});
  if (Reply)
    Session->PendingAcks[Sequence] = std::move(Reply);
  Session->Write(EncodeResourceHead(Sequence, Resource.From, Resource.To, Resource.Kind, Resource.Hint,
                                    static_cast<std::uint32_t>(Resource.Value.size())),
                 Resource.Value);
  return Sequence;
}

std::optional<TResourceStatus> TLanAdapter::TDeliveries::Start(const TLanSession::TConnection &Pair,
                                                               std::uint32_t Sequence) {
  auto [Entry, Added] = Pairs.try_emplace(Pair);
  if (Added) {
    Entry->second.Answers.fill(cNoAnswer);
    Order.push_back(Pair);
    if (Order.size() > cMaxPairs) {
      Pairs.erase(Order.front());
      Order.pop_front();
    }
  }
  TPairRecord &Record = Entry->second;
  if (Record.LastStarted != 0 && Sequence <= Record.LastStarted) {
    // Handled before, in this session or an earlier one: the sender hears the same again.
    const std::uint8_t Kept = Record.Answers[Sequence % cRememberedAnswers];
    if (Record.LastStarted - Sequence < cRememberedAnswers && Kept != cNoAnswer)
      return static_cast<TResourceStatus>(Kept);
    return TResourceStatus::rsNotAllowed;
  }
  // The sequences skipped on the way here were never handled: none of their slots may keep
  // an answer from a lap before.
  const std::uint32_t Fresh = std::min(Sequence - Record.LastStarted, cRememberedAnswers);
  for (std::uint32_t Back = 0; Back < Fresh; ++Back)
    Record.Answers[(Sequence - Back) % cRememberedAnswers] = cNoAnswer;
  Record.LastStarted = Sequence;
  return std::nullopt;
}

void TLanAdapter::TDeliveries::Answered(const TLanSession::TConnection &Pair, std::uint32_t Sequence,
                                        TResourceStatus Status) {
  const std::lock_guard Lock(Mutex);
  const auto Found = Pairs.find(Pair);
  if (Found != Pairs.end() && Found->second.LastStarted - Sequence < cRememberedAnswers)
    Found->second.Answers[Sequence % cRememberedAnswers] = static_cast<std::uint8_t>(Status);
}

std::uint32_t TLanAdapter::TDeliveries::Last(const TLanSession::TConnection &Pair) {
  const std::lock_guard Lock(Mutex);
  const auto Found = Pairs.find(Pair);
  return Found == Pairs.end() ? 0 : Found->second.LastStarted;
}

TLanSession *TLanAdapter::SessionBySerial(std::uint64_t Serial) const {
  for (const auto &Session : fSessions)
    if (Session->Serial() == Serial)
      return Session.get();
  return nullptr;
}

bool TLanAdapter::OverBudget(const TLanSession &Session) const {
  return Session.QueuedBytes >= fCore.Settings.MaxQueuedPerSession || fQueuedTotal >= fCore.Settings.MaxQueuedTotal;
}

void TLanAdapter::ResourceArrived(TLanSession &Session, const TResourceView &Resource) {
  const auto Local = fCore.FindProfile(Resource.To);
  const auto Remote = Session.RemoteProfiles.find(Resource.From);
  if (!Local || Remote == Session.RemoteProfiles.end() || Session.Connections.count({Resource.To, Resource.From}) == 0) {
    Session.Write(EncodeAck({Resource.Sequence, TResourceStatus::rsNotConnected}));
    return;
  }
  if (!MayChange(Session)) {
    Session.Write(EncodeAck({Resource.Sequence, TResourceStatus::rsNotAdmitted}));
    return;
  }
  const std::size_t Size = Resource.Value.size() + Resource.Hint.size();
  Session.QueuedBytes += Size;
  fQueuedTotal += Size;
  // The acknowledgement waits for the handler, which runs where the profile wants it; the
  // answer comes back here as a job, so this thread never waits for another one.
  auto Deliver = [this, Deliveries = fDeliveries, Gone = Session.Gone, Serial = Session.Serial(),
                  Pair = TLanSession::TConnection{Resource.To, Resource.From}, Sequence = Resource.Sequence,
                  Profile = Local->Profile, Hint = std::string(Resource.Hint), From = Remote->second, Kind = Resource.Kind,
                  Bytes = std::make_shared<const std::vector<std::uint8_t>>(Resource.Value.begin(), Resource.Value.end()),
                  Size] {
    bool Run = false;
    std::optional<TResourceStatus> Again; // a resend: the first answer, nothing handled
    {
      const std::lock_guard Lock(Deliveries->Mutex);
      if (!*Gone) {
        Again = Deliveries->Start(Pair, Sequence);
        Run = !Again;
      }
    }
    TResourceStatus Status = Again.value_or(TResourceStatus::rsNotConnected);
    if (Run) {
      const TRemoteResource Received(Hint, From, Kind, *Bytes);
      const auto Handler = Profile->OnResourceReceived.Get();
      const bool Returned = CallHandler("OnResourceReceived", [&] {
        if (Handler)
          Handler(*Profile, Received);
      });
      Status = Returned ? Received.Status() : TResourceStatus::rsFailed;
      Deliveries->Answered(Pair, Sequence, Status);
    }
    fCore.Post([this, Serial, Sequence, Size, Status] { Handled(Serial, Sequence, Size, Status); });
  };
  TTetheringManagerCore::Synchronise(Local->Context, std::move(Deliver));
  if (OverBudget(Session))
    Session.Pause();
}

void TLanAdapter::Handled(std::uint64_t Serial, std::uint32_t Sequence, std::size_t Bytes, TResourceStatus Status) {
  fQueuedTotal -= std::min(Bytes, fQueuedTotal);
  if (auto *Session = SessionBySerial(Serial)) {
    Session->QueuedBytes -= std::min(Bytes, Session->QueuedBytes);
    Session->Write(EncodeAck({Sequence, Status}));
  }
  for (const auto &Session : fSessions)
    if (Session->Paused() && !OverBudget(*Session))
      Session->Resume();
}

void TLanAdapter::ForgetProfile(const TWireId &Local) {
  for (auto &Session : fSessions) {
    std::erase_if(Session->Connections, [&](const auto &Pair) { return Pair.first == Local; });
    for (auto Pending = Session->PendingConnects.begin(); Pending != Session->PendingConnects.end();) {
      if (Pending->first.first == Local) {
        Settle(Pending->second.second, false);
        Pending = Session->PendingConnects.erase(Pending);
      } else {
        ++Pending;
      }
    }
  }
  fCore.RemoveProfile(Local);
}

// --- Admission -----------------------------------------------------------------------------

void TLanAdapter::AdmitRequested(TLanSession &Session, const TAdmit &Request) {
  const auto Gate = this->Gate();
  TAdmissionGate::TAnswer Answer{TAdmissionStatus::asAdmitted};
  if (Gate && !Session.Shadow && Session.Admitted && Request.Method == TAdmitMethod::amAsk) {
    // already admitted: asking again shows no code
  } else if (Gate) {
    const Admission::TExchange Exchange{Gate->Store().BoardId(), BytesOf(Request.Device), BytesOf(Session.ListenerNonce),
                                        BytesOf(Request.Nonce)};
    const QString Address = Session.PeerAddress();
    switch (Request.Method) {
    case TAdmitMethod::amAsk:
      Answer = Gate->Ask(Address, Exchange.DeviceId, QString::fromStdString(Session.Peer().ManagerText));
      break;
    case TAdmitMethod::amCode:
      Answer = Gate->AnswerCode(Address, Exchange, BytesOf(Request.Mac));
      break;
    case TAdmitMethod::amProof:
      Answer = Gate->Prove(Address, Exchange, BytesOf(Request.Mac));
      break;
    }
  }
  Session.Write(EncodeAdmission({static_cast<std::uint8_t>(Answer.Status),
                                 static_cast<std::uint8_t>(std::clamp(Answer.TriesLeft, 0, 255))}));
  if (Answer.Status == TAdmissionStatus::asAdmitted) {
    if (Request.Method != TAdmitMethod::amAsk)
      Session.DeviceId = BytesOf(Request.Device);
    MarkAdmitted(Session);
  }
  NotifyCode();
}

TTetheringManagerInfoList TLanAdapter::EndSessionsOf(const QByteArray &DeviceId) {
  TTetheringManagerInfoList Ended;
  std::vector<TLanSession *> Matching;
  for (const auto &Session : fSessions)
    if (!Session->Outgoing() && Session->State() != TLanSession::TState::ssClosed && !DeviceId.isEmpty() &&
        Session->DeviceId == DeviceId)
      Matching.push_back(Session.get());
  for (auto *Session : Matching) {
    if (Session->State() == TLanSession::TState::ssReady && !Session->Shadow)
      Ended.push_back(Session->Peer());
    // Closed now: nothing more is read from it, and handlers of its resources still queued
    // do not run.
    Session->Write(EncodeEmpty(TFrameType::ftUnpair));
    Session->CloseAfterWriting(TLanSession::TEnd::seUnpairedHere);
  }
  return Ended;
}

void TLanAdapter::MarkAdmitted(TLanSession &Session) {
  const bool Was = Session.Admitted && !Session.Shadow;
  Session.Admitted = true;
  const auto Info = Session.Peer();
  if (Session.Shadow) {
    // Proven now: it takes over from the session it shadowed.
    if (auto *Old = ReadySession(Info.ManagerIdentifier))
      Old->Close(TLanSession::TEnd::seStopped);
    Session.Shadow = false;
    fCore.AddPaired(Info);
    for (const auto &[Id, Remote] : Session.RemoteProfiles)
      fCore.AddRemoteProfile(Remote);
    fCore.RaiseManagerEvent("OnPairedManager", [Info](TTetheringManager &Manager) {
      if (Manager.OnPairedManager)
        Manager.OnPairedManager(Manager, Info);
    });
  }
  if (Was)
    return;
  MakeRoomFor(Session.PeerAddress(), TPool::plAdmitted, &Session);
  fCore.RaiseManagerEvent("OnAdmitted", [Info](TTetheringManager &Manager) {
    if (Manager.OnAdmitted)
      Manager.OnAdmitted(Manager, Info);
  });
}

void TLanAdapter::NotifyCode() {
  const auto Gate = this->Gate();
  // Any change of the codes on show is told, with the newest: the window lists them all.
  auto Codes = Gate ? Gate->PendingCodes() : std::vector<TPendingCode>{};
  if (Codes != fShownCodes) {
    fShownCodes = std::move(Codes);
    const auto Shown = fShownCodes.empty() ? std::nullopt : std::make_optional(fShownCodes.back());
    fCore.RaiseManagerEvent("OnAdmissionCode", [Shown](TTetheringManager &Manager) {
      if (Manager.OnAdmissionCode)
        Manager.OnAdmissionCode(Manager, Shown);
    });
  }
  // While a code is on show, look now and then whether it expired.
  if (!fShownCodes.empty() && !fCodeTimer) {
    fCodeTimer = std::make_unique<QTimer>();
    connect(fCodeTimer.get(), &QTimer::timeout, this, [this] { NotifyCode(); });
    fCodeTimer->start(fCore.Settings.Timeouts.CodeCheck);
  } else if (fShownCodes.empty() && fCodeTimer) {
    fCodeTimer.release()->deleteLater(); // may be inside its own signal
  }
}

void TLanAdapter::Challenge(const std::string &ManagerIdentifier, TChallengeReply Reply) {
  auto *Session = ReadySession(ManagerIdentifier);
  if (!Session || !Session->Outgoing()) {
    SettleWith(Reply, std::optional<TBoardChallenge>{});
    return;
  }
  if (Session->Challenge)
    SettleWith(Reply, std::optional(TBoardChallenge{BytesOf(Session->Challenge->Board), Session->Challenge->OpenBoard}));
  else
    Session->ChallengeWaiters.push_back(std::move(Reply));
}

void TLanAdapter::ChallengeArrived(TLanSession &Session, const TChallenge &Challenge) {
  Session.Challenge = Challenge;
  for (auto &Waiter : std::exchange(Session.ChallengeWaiters, {}))
    SettleWith(Waiter, std::optional(TBoardChallenge{BytesOf(Challenge.Board), Challenge.OpenBoard}));
  SendAdmits(Session);
}

void TLanAdapter::Admit(const std::string &ManagerIdentifier, const TAdmitRequest &Request, TAdmitReply Reply) {
  auto *Session = ReadySession(ManagerIdentifier);
  if (!Session || !Session->Outgoing() || Request.DeviceId.size() != Admission::cIdSize) {
    SettleWith(Reply, TAdmitResult{});
    return;
  }
  Session->PendingAdmits.push_back({Request, std::move(Reply), {}, false});
  SendAdmits(*Session);
}

void TLanAdapter::SendAdmits(TLanSession &Session) {
  if (!Session.Challenge)
    return;
  for (auto &Pending : Session.PendingAdmits) {
    if (Pending.Sent)
      continue;
    TAdmit Frame{ArrayOf<16>(Pending.Request.DeviceId), ArrayOf<16>(Admission::RandomBytes(Admission::cNonceSize)),
                 Pending.Request.Method, {}};
    const Admission::TExchange Exchange{BytesOf(Session.Challenge->Board), Pending.Request.DeviceId,
                                        BytesOf(Session.Challenge->Nonce), BytesOf(Frame.Nonce)};
    if (Frame.Method == TAdmitMethod::amProof) {
      Frame.Mac = ArrayOf<32>(Admission::SessionProof(Pending.Request.Secret, Exchange));
    } else if (Frame.Method == TAdmitMethod::amCode) {
      Pending.Secret = Admission::SecretFromCode(Pending.Request.Code, Exchange);
      Frame.Mac = ArrayOf<32>(Admission::CodeProof(Pending.Secret, Exchange));
    }
    Session.Write(EncodeAdmit(Frame));
    Pending.Sent = true;
  }
}

void TLanAdapter::AdmissionAnswered(TLanSession &Session, const TAdmission &Answer) {
  if (Session.PendingAdmits.empty() || !Session.PendingAdmits.front().Sent)
    return; // an answer nobody waits for any more
  auto Pending = std::move(Session.PendingAdmits.front());
  Session.PendingAdmits.pop_front();
  const auto Status = static_cast<TAdmissionStatus>(Answer.Status);
  TAdmitResult Result{true, Status, Answer.TriesLeft, {}};
  if (Status == TAdmissionStatus::asAdmitted && Pending.Request.Method == TAdmitMethod::amCode)
    Result.Secret = Pending.Secret;
  SettleWith(Pending.Reply, std::move(Result));
}
