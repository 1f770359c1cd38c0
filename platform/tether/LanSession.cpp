// SPDX-License-Identifier: GPL-3.0-or-later
// One TCP session: framing, deadlines, keepalive and the bookkeeping of waiting callers.
#include "tether/LanSession.h"

#include "tether/LanAdapter.h"

#include <QHostAddress>

#include <algorithm>

using namespace TetherProtocol;

namespace {
// Bytes taken from the socket per read: large enough for throughput, small enough that a
// peer cannot make one read allocate much past the frame it announced.
constexpr qint64 cReadChunk = 256 * 1024;
} // namespace

void Settle(const TReply &Reply, bool Value) {
  if (Reply)
    Reply->set_value(Value);
}

void Settle(const TSendReply &Reply, TSendResult Value) {
  if (Reply)
    Reply->set_value(Value);
}

TLanSession::TLanSession(TLanAdapter &Adapter, std::unique_ptr<QTcpSocket> Socket, bool AOutgoing,
                         const TTetheringTimeouts &Timeouts, std::uint64_t Serial)
    : fAdapter(Adapter), fSocket(std::move(Socket)), fOutgoing(AOutgoing), fSerial(Serial), fTimeouts(Timeouts) {
  // Qt reads no further than this ahead of us, so a session we stop reading is held back by
  // TCP flow control instead of growing Qt's buffer.
  fSocket->setReadBufferSize(cReadChunk);
  fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  fSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  connect(fSocket.get(), &QTcpSocket::readyRead, this, [this] { ReadAvailable(); });
  connect(fSocket.get(), &QTcpSocket::disconnected, this, [this] { Close(TEnd::seLost); });
  connect(fSocket.get(), &QTcpSocket::errorOccurred, this, [this] { Close(TEnd::seLost); });
  connect(fSocket.get(), &QTcpSocket::connected, this, [this] {
    fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    fAdapter.SessionConnected(*this);
  });

  fLastUse.start();
  fFrameTimer.setSingleShot(true);
  connect(&fFrameTimer, &QTimer::timeout, this, [this] {
    fAdapter.Report(*this, "a frame arrives slower than the minimum rate");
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

void TLanSession::ConnectTo(const QString &Address, std::uint16_t Port) {
  fSocket->connectToHost(QHostAddress(Address), Port);
}

QString TLanSession::PeerAddress() const {
  bool Ok = false;
  const QHostAddress Address = fSocket->peerAddress();
  const quint32 V4 = Address.toIPv4Address(&Ok);
  return Ok ? QHostAddress(V4).toString() : Address.toString();
}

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
  if (static_cast<std::uint64_t>(fSocket->bytesToWrite()) <= fAdapter.UnreadLimit(*this))
    return;
  fOverflowed = true;
  Pause();
  fAdapter.Report(*this, "it does not read what it is sent");
  QTimer::singleShot(0, this, [this] { Close(TEnd::seLost); });
}

void TLanSession::SetReady(TTetheringManagerInfo Peer) {
  fPeer = std::move(Peer);
  fState = TState::ssReady;
  fGreetingTimer.stop();
  fIdleTimer.start();
  fPingTimer.start();
}

void TLanSession::FailPending() {
  Settle(std::exchange(PairReply, nullptr), false);
  for (auto &[Key, Pending] : PendingConnects)
    Settle(Pending.second, false);
  PendingConnects.clear();
  for (auto &[Sequence, Reply] : PendingAcks)
    Settle(Reply, TSendResult{TSendOutcome::soNoAnswer, TResourceStatus::rsNotConnected, Sequence});
  PendingAcks.clear();
  for (auto &Waiter : std::exchange(ChallengeWaiters, {}))
    SettleWith(Waiter, std::optional<TBoardChallenge>{});
  for (auto &Pending : std::exchange(PendingAdmits, {}))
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
  fAdapter.SessionClosed(*this);
}

void TLanSession::CloseAfterWriting(TEnd End) {
  if (!Finish(End))
    return;
  // The session is deleted on the next turn of the loop: hand what is queued to the kernel
  // now, which sends it before the FIN.
  fSocket->flush();
  fSocket->disconnectFromHost();
  fAdapter.SessionClosed(*this);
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
      fAdapter.Report(*this, "malformed frame header");
      Close(TEnd::seLost);
      return false;
    }
    const bool HeaderIn = fBuffer.size() - fStart >= cFrameHeaderSize;
    // A peer not admitted may make this side hold only a small frame, whatever its type.
    if (HeaderIn && fState == TState::ssReady) {
      std::uint32_t Length = 0;
      for (int i = 3; i >= 0; --i)
        Length = (Length << 8) | fBuffer[fStart + 4 + static_cast<std::size_t>(i)];
      if (Length > fAdapter.FrameLimit(*this)) {
        fAdapter.Report(*this, "a frame too large for a peer not admitted");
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
        fAdapter.Report(*this, "first frame is not a greeting");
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
    fAdapter.SessionFrame(*this, Parse.Frame);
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
