// SPDX-License-Identifier: GPL-3.0-or-later
// One TCP session: framing, deadlines, keepalive, its states and the bookkeeping of
// waiting callers.
#include "tether/LanSession.h"

#include "tether/WireForms.h"

#include <QHostAddress>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace TetherProtocol;

namespace {
// Bytes taken from the socket per read: large enough for throughput, small enough that a
// peer cannot make one read allocate much past the frame it announced.
constexpr qint64 cReadChunk = 256 * 1024;
// The first byte of every TLS connection: a handshake record. No plain frame type has it.
constexpr unsigned char cTlsHandshakeRecord = 0x16;
} // namespace

void Settle(const TReply &Reply, bool Value) {
  if (Reply)
    Reply->set_value(Value);
}

void Settle(const TSendReply &Reply, TSendResult Value) {
  if (Reply)
    Reply->set_value(Value);
}

TLanSession::TLanSession(TOwner &Owner, std::unique_ptr<QSslSocket> Socket, bool AOutgoing,
                         const TTetheringSettings &Settings, const TLanTls &Tls, std::uint64_t Serial)
    : fOwner(Owner), fSocket(std::move(Socket)), fTls(Tls), fOutgoing(AOutgoing), fSerial(Serial), fTimeouts(Settings.Timeouts),
      fUnadmittedBytes(Settings.MaxUnadmittedBytes), fUnreadAdmitted(Settings.MaxUnreadPerSession) {
  const auto &Timeouts = Settings.Timeouts;
  fTls.Configure(*fSocket);
  // Qt reads no further than this ahead of us, so a session we stop reading is held back by
  // TCP flow control instead of growing Qt's buffer.
  fSocket->setReadBufferSize(cReadChunk);
  fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  fSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  connect(fSocket.get(), &QSslSocket::readyRead, this, [this] { ReadAvailable(); });
  const auto Lost = [this] {
    if (fOutgoing && fTcpConnected && !fSocket->isEncrypted() && fState != TState::ssClosed)
      fOwner.SessionHandshakeEnded(*this);
    Close(TEnd::seLost);
  };
  connect(fSocket.get(), &QSslSocket::disconnected, this, Lost);
  connect(fSocket.get(), &QSslSocket::errorOccurred, this, Lost);
  connect(fSocket.get(), &QSslSocket::connected, this, [this] {
    fTcpConnected = true;
    fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  });
  // The greeting goes only over TLS, so a peer's first words are never readable off the network.
  connect(fSocket.get(), &QSslSocket::encrypted, this, [this] {
    if (fOutgoing)
      fOwner.SessionConnected(*this);
  });

  fLastUse.start();
  fFrameTimer.setSingleShot(true);
  connect(&fFrameTimer, &QTimer::timeout, this, [this] {
    Report("a frame arrives slower than the minimum rate");
    Close(TEnd::seLost);
  });
  fGreetingTimer.setSingleShot(true);
  connect(&fGreetingTimer, &QTimer::timeout, this, [this] { Close(TEnd::seLost); });
  fGreetingTimer.start(Timeouts.Greeting);
  fIdleTimer.setSingleShot(true);
  connect(&fIdleTimer, &QTimer::timeout, this, [this] { Close(TEnd::seLost); });
  fIdleTimer.setInterval(Timeouts.IdleLimit);
  fPingTimer.setInterval(Timeouts.PingInterval);
  connect(&fPingTimer, &QTimer::timeout, this, [this] { Write(EncodeEmpty(TFrameType::ftPing)); });
}

TLanSession::~TLanSession() {
  // Signals of a socket dying with its session must not reach the half-destroyed session.
  fSocket->disconnect(this);
  FailPending();
}

void TLanSession::ConnectTo(const QString &Address, std::uint16_t Port, const TWireId &Expected, TReply Reply) {
  fExpected = Expected;
  fPairReply = std::move(Reply);
  fSocket->connectToHostEncrypted(Address, Port);
}

QString TLanSession::PeerAddress() const { return Ipv4Text(fSocket->peerAddress()); }

QByteArray TLanSession::PeerFingerprint() const { return TLanTls::FingerprintOf(fSocket->peerCertificate()); }

bool TLanSession::ChooseTransport() {
  char First = 0;
  // Looked at, not read: the TLS handshake takes the byte from the socket itself.
  if (fSocket->peek(&First, 1) != 1)
    return false;
  fTransportChosen = true;
  if (static_cast<unsigned char>(First) != cTlsHandshakeRecord)
    return true;
  fSocket->startServerEncryption();
  return false; // the handshake's bytes are Qt's; what is decrypted raises readyRead again
}

void TLanSession::Report(const char *What) const {
  std::fprintf(stderr, "tether: closing the session with %s: %s\n", PeerAddress().toLocal8Bit().constData(), What);
}

std::size_t TLanSession::FrameLimit() const {
  return MayChange() ? std::numeric_limits<std::size_t>::max() : fUnadmittedBytes;
}

std::size_t TLanSession::UnreadLimit() const {
  if (fOutgoing)
    return std::numeric_limits<std::size_t>::max(); // what we send of our own: its sender waits for it
  return fState == TState::ssReady && MayChange() ? fUnreadAdmitted : fUnadmittedBytes;
}

bool TLanSession::MayChange() const { return fOutgoing || fAdmitted || (!fShadow && fOwner.BoardOpen()); }

void TLanSession::Write(const TBytes &Frame) {
  if (fState == TState::ssClosed || fOverflowed)
    return;
  fSocket->write(reinterpret_cast<const char *>(Frame.data()), static_cast<qint64>(Frame.size()));
  WatchUnread();
}

void TLanSession::Write(const TBytes &Head, const QByteArray &Value) {
  if (fState == TState::ssClosed || fOverflowed)
    return;
  fSocket->write(reinterpret_cast<const char *>(Head.data()), static_cast<qint64>(Head.size()));
  fSocket->write(Value);
  WatchUnread();
}

void TLanSession::WatchUnread() {
  // A peer that does not read what it is answered would have it pile up here: past its
  // bound the session ends, once the frame being handled is done with it.
  if (static_cast<std::uint64_t>(Unsent()) <= UnreadLimit())
    return;
  fOverflowed = true;
  Pause();
  Report("it does not read what it is sent");
  QTimer::singleShot(0, this, [this] { Close(TEnd::seLost); });
}

void TLanSession::BecomeReady(TTetheringManagerInfo Peer) {
  fPeer = std::move(Peer);
  fState = TState::ssReady;
  fGreetingTimer.stop();
  fIdleTimer.start();
  fPingTimer.start();
}

void TLanSession::BecomeShadow(TTetheringManagerInfo Peer) {
  fShadow = true;
  BecomeReady(std::move(Peer));
}

void TLanSession::SettlePairing() { Settle(std::exchange(fPairReply, nullptr), true); }

void TLanSession::Challenged(const TNonce &Nonce, bool Admitted) {
  fListenerNonce = Nonce;
  fAdmitted = Admitted;
}

namespace {
TBoardChallenge BoardChallengeOf(const TChallenge &Challenge, const QByteArray &DesktopCertificate) {
  return {BytesOf(Challenge.Board), Challenge.OpenBoard, DesktopCertificate};
}
} // namespace

void TLanSession::AwaitChallenge(TChallengeReply Reply) {
  if (fChallenge)
    SettleWith(Reply, std::optional(BoardChallengeOf(*fChallenge, PeerFingerprint())));
  else
    fChallengeWaiters.push_back(std::move(Reply));
}

void TLanSession::ChallengeArrived(const TChallenge &Challenge) {
  fChallenge = Challenge;
  for (auto &Waiter : std::exchange(fChallengeWaiters, {}))
    SettleWith(Waiter, std::optional(BoardChallengeOf(Challenge, PeerFingerprint())));
}

void TLanSession::QueueAdmit(const TAdmitRequest &Request, TAdmitReply Reply) {
  fPendingAdmits.push_back({Request, std::move(Reply)});
}

void TLanSession::SendAdmits(const std::function<TAdmit(TPendingAdmit &)> &Encode) {
  // A code exchange takes two answers: nothing goes out behind it until it settled, so that
  // answers keep the order of the requests.
  for (auto &Pending : fPendingAdmits) {
    if (!Pending.Sent) {
      Write(EncodeAdmit(Encode(Pending)));
      Pending.Sent = true;
    }
    if (Pending.Request.Method == TAdmitMethod::amCode)
      return;
  }
}

TPendingAdmit *TLanSession::AwaitedAdmit() {
  return fPendingAdmits.empty() || !fPendingAdmits.front().Sent ? nullptr : &fPendingAdmits.front();
}

std::optional<TPendingAdmit> TLanSession::AdmissionAnswered() {
  if (fPendingAdmits.empty() || !fPendingAdmits.front().Sent)
    return std::nullopt;
  auto Pending = std::move(fPendingAdmits.front());
  fPendingAdmits.pop_front();
  return Pending;
}

void TLanSession::AddConnection(const TConnection &Pair, const TTetheringProfileInfo &Remote) {
  fConnections.insert(Pair);
  fRemoteProfiles[Pair.second] = Remote;
}

void TLanSession::AwaitConnect(const TConnection &Pair, TTetheringProfileInfo Remote, TReply Reply) {
  if (const auto Old = fPendingConnects.find(Pair); Old != fPendingConnects.end()) {
    Settle(Old->second.second, false);
    fPendingConnects.erase(Old);
  }
  fPendingConnects[Pair] = {std::move(Remote), std::move(Reply)};
}

std::optional<std::pair<TTetheringProfileInfo, TReply>> TLanSession::ConnectAnswered(const TConnection &Pair) {
  const auto Pending = fPendingConnects.find(Pair);
  if (Pending == fPendingConnects.end())
    return std::nullopt;
  auto Waiting = std::move(Pending->second);
  fPendingConnects.erase(Pending);
  return Waiting;
}

void TLanSession::ForgetProfile(const TWireId &Local) {
  std::erase_if(fConnections, [&](const auto &Pair) { return Pair.first == Local; });
  for (auto Pending = fPendingConnects.begin(); Pending != fPendingConnects.end();) {
    if (Pending->first.first == Local) {
      Settle(Pending->second.second, false);
      Pending = fPendingConnects.erase(Pending);
    } else {
      ++Pending;
    }
  }
}

void TLanSession::AwaitAck(std::uint32_t Sequence, TSendReply Reply) { fPendingAcks[Sequence] = std::move(Reply); }

void TLanSession::Acked(const TAck &Ack) {
  if (const auto Waiting = fPendingAcks.find(Ack.Sequence); Waiting != fPendingAcks.end()) {
    const auto Reply = Waiting->second;
    fPendingAcks.erase(Waiting);
    Settle(Reply, TSendResult{TSendOutcome::soAnswered, Ack.Status, Ack.Sequence});
  }
}

void TLanSession::FailPending() {
  Settle(std::exchange(fPairReply, nullptr), false);
  for (auto &[Key, Pending] : fPendingConnects)
    Settle(Pending.second, false);
  fPendingConnects.clear();
  for (auto &[Sequence, Reply] : fPendingAcks)
    Settle(Reply, TSendResult{TSendOutcome::soNoAnswer, TResourceStatus::rsNotConnected, Sequence});
  fPendingAcks.clear();
  for (auto &Waiter : std::exchange(fChallengeWaiters, {}))
    SettleWith(Waiter, std::optional<TBoardChallenge>{});
  for (auto &Pending : std::exchange(fPendingAdmits, {}))
    SettleWith(Pending.Reply, TAdmitResult{});
}

bool TLanSession::Finish(TEnd End) {
  if (fState == TState::ssClosed)
    return false;
  fEnd = End;
  fState = TState::ssClosed;
  fGreetingTimer.stop();
  fIdleTimer.stop();
  fPingTimer.stop();
  fFrameTimer.stop();
  FailPending();
  return true;
}

void TLanSession::Close(TEnd End) {
  if (!Finish(End))
    return;
  fSocket->abort();
  fOwner.SessionClosed(*this);
}

void TLanSession::CloseAfterWriting(TEnd End) {
  if (!Finish(End))
    return;
  // The session is deleted on the next turn of the loop: hand what is queued to the kernel
  // now, which sends it before the FIN.
  fSocket->flush();
  fSocket->disconnectFromHost();
  fOwner.SessionClosed(*this);
}

void TLanSession::Pause() {
  if (fPaused || fState == TState::ssClosed)
    return;
  fPaused = true;
  // Waiting for our own handlers is not the peer's slowness.
  fFrameTimer.stop();
  fIdleTimer.stop();
  fFrameStarted = false;
}

void TLanSession::Resume() {
  if (!fPaused || fState == TState::ssClosed)
    return;
  fPaused = false;
  if (fState == TState::ssReady)
    fIdleTimer.start();
  // Qt raises readyRead only for new bytes: what it already holds is read from here.
  QMetaObject::invokeMethod(this, [this] { ReadAvailable(); }, Qt::QueuedConnection);
}

bool TLanSession::TakeFrames() {
  while (fState != TState::ssClosed && !fPaused) {
    const auto Parse = ParseFrame(std::span(fBuffer).subspan(fStart));
    if (Parse.Status == TFrameStatus::fsMalformed) {
      Report("malformed frame header");
      Close(TEnd::seLost);
      return false;
    }
    const bool HeaderIn = fBuffer.size() - fStart >= cFrameHeaderSize;
    // A peer not admitted may make this side hold only a small frame, whatever its type.
    if (HeaderIn && fState == TState::ssReady) {
      std::uint32_t Length = 0;
      for (int i = 3; i >= 0; --i)
        Length = (Length << 8) | fBuffer[fStart + 4 + static_cast<std::size_t>(i)];
      if (Length > FrameLimit()) {
        Report("a frame too large for a peer not admitted");
        Close(TEnd::seLost);
        return false;
      }
    }
    // Before its greeting a peer may send nothing else: no body of any other type is buffered.
    if (fState == TState::ssGreeting && HeaderIn) {
      const auto Type = static_cast<TFrameType>(fBuffer[fStart]);
      const bool Greeting = fOutgoing ? Type == TFrameType::ftWelcome || Type == TFrameType::ftRefuse
                                      : Type == TFrameType::ftHello;
      if (!Greeting) {
        Report("first frame is not a greeting");
        Close(TEnd::seLost);
        return false;
      }
    }
    if (Parse.Status == TFrameStatus::fsIncomplete)
      break;
    fStart += Parse.Consumed;
    fFrameStarted = false;
    if (fState == TState::ssReady)
      fIdleTimer.start(); // only whole frames are signs of life
    if (Parse.Frame.Type != TFrameType::ftPing)
      fLastUse.start();
    fOwner.SessionFrame(*this, Parse.Frame);
  }
  if (fState == TState::ssClosed)
    return false;
  // Drops the framed bytes so the buffer holds at most one partial frame and one read.
  fBuffer.erase(fBuffer.begin(), fBuffer.begin() + static_cast<std::ptrdiff_t>(fStart));
  fStart = 0;
  return true;
}

void TLanSession::WatchPartialFrame() {
  if (fPaused || fState == TState::ssClosed)
    return;
  if (fBuffer.empty()) {
    fFrameTimer.stop();
    fFrameStarted = false;
    return;
  }
  if (!fFrameStarted) {
    fFrameStarted = true;
    fFrameClock.start();
  }
  std::uint32_t Length = 0;
  if (fBuffer.size() >= cFrameHeaderSize)
    for (int i = 3; i >= 0; --i)
      Length = (Length << 8) | fBuffer[4 + static_cast<std::size_t>(i)];
  const auto Rate = std::max<std::size_t>(fTimeouts.MinTransferRate, 1);
  const auto Allowed = fTimeouts.Request + std::chrono::milliseconds(static_cast<qint64>(Length) * 1000 / static_cast<qint64>(Rate));
  const auto Left = std::max<qint64>(Allowed.count() - fFrameClock.elapsed(), 0);
  fFrameTimer.start(std::chrono::milliseconds(Left));
}

void TLanSession::ReadAvailable() {
  if (!fOutgoing && !fTransportChosen && !ChooseTransport())
    return;
  if (!TakeFrames())
    return;
  while (!fPaused && fState != TState::ssClosed && fSocket->bytesAvailable() > 0) {
    const std::size_t Old = fBuffer.size();
    fBuffer.resize(Old + static_cast<std::size_t>(std::min(fSocket->bytesAvailable(), cReadChunk)));
    const qint64 Got = fSocket->read(reinterpret_cast<char *>(fBuffer.data() + Old), static_cast<qint64>(fBuffer.size() - Old));
    fBuffer.resize(Old + static_cast<std::size_t>(std::max<qint64>(Got, 0)));
    if (Got <= 0)
      break;
    if (!TakeFrames())
      return;
  }
  WatchPartialFrame();
}
