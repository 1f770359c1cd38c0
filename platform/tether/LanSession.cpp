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

TLanSession::TLanSession(TLanAdapter &Adapter, std::unique_ptr<QTcpSocket> Socket, bool AOutgoing,
                         const TTetheringTimeouts &Timeouts)
    : fAdapter(Adapter), fSocket(std::move(Socket)), fOutgoing(AOutgoing) {
  fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  fSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  connect(fSocket.get(), &QTcpSocket::readyRead, this, [this] { ReadAvailable(); });
  connect(fSocket.get(), &QTcpSocket::disconnected, this, [this] { Close(TEnd::seLost); });
  connect(fSocket.get(), &QTcpSocket::errorOccurred, this, [this] { Close(TEnd::seLost); });
  connect(fSocket.get(), &QTcpSocket::connected, this, [this] {
    fSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    fAdapter.SessionConnected(*this);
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
  if (fState != TState::ssClosed)
    fSocket->write(reinterpret_cast<const char *>(Frame.data()), static_cast<qint64>(Frame.size()));
}

void TLanSession::Write(const TBytes &Head, const QByteArray &Value) {
  Write(Head);
  if (fState != TState::ssClosed)
    fSocket->write(Value);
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
    Settle(Reply, false);
  PendingAcks.clear();
}

bool TLanSession::Finish(TEnd End) {
  if (fState == TState::ssClosed)
    return false;
  fEnd = End;
  fState = TState::ssClosed;
  fGreetingTimer.stop();
  fIdleTimer.stop();
  fPingTimer.stop();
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

void TLanSession::ReadAvailable() {
  while (fState != TState::ssClosed && fSocket->bytesAvailable() > 0) {
    const std::size_t Old = fBuffer.size();
    fBuffer.resize(Old + static_cast<std::size_t>(std::min(fSocket->bytesAvailable(), cReadChunk)));
    const qint64 Got = fSocket->read(reinterpret_cast<char *>(fBuffer.data() + Old), static_cast<qint64>(fBuffer.size() - Old));
    fBuffer.resize(Old + static_cast<std::size_t>(std::max<qint64>(Got, 0)));
    if (Got <= 0)
      break;
    if (fState == TState::ssReady)
      fIdleTimer.start();

    while (fState != TState::ssClosed) {
      const auto Parse = ParseFrame(std::span(fBuffer).subspan(fStart));
      if (Parse.Status == TFrameStatus::fsMalformed) {
        fAdapter.Report(*this, "malformed frame header");
        Close(TEnd::seLost);
        return;
      }
      if (Parse.Status == TFrameStatus::fsIncomplete)
        break;
      fStart += Parse.Consumed;
      fAdapter.SessionFrame(*this, Parse.Frame);
    }
    if (fState == TState::ssClosed)
      return;
    // Drops the framed bytes so the buffer holds at most one partial frame.
    fBuffer.erase(fBuffer.begin(), fBuffer.begin() + static_cast<std::ptrdiff_t>(fStart));
    fStart = 0;
  }
}
