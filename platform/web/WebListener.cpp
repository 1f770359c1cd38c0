// SPDX-License-Identifier: GPL-3.0-or-later
// The page's TCP port: each connection is held back until its request head is in, within
// its size and deadline, and only then handed to the HTTP server; after that its reads stay
// capped, and an idle one is closed.
#include "web/WebListener.h"

#include "web/WebSeal.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Room beyond an action's bytes for the WebSocket frame header that carries it.
constexpr qint64 cFrameHeaderBytes = 14;
// After a refusal, how long and how much of what the peer sends on is read and dropped.
constexpr std::chrono::milliseconds cLingerTime = 1s;
constexpr qint64 cLingerBytes = 1024 * 1024;

// What a request head says about what follows it.
struct THead {
  bool Upgrade = false;   // it asks for the page's socket
  bool BodyTooBig = false; // a body past the cap, of an unknown length, or a length that is not a number
};

THead ReadHead(const QByteArray &Head, qint64 MaxBodyBytes) {
  THead Read;
  for (const QByteArray &Line : Head.split('\n')) {
    const qsizetype Colon = Line.indexOf(':');
    if (Colon <= 0)
      continue;
    const QByteArray Name = Line.left(Colon).trimmed().toLower();
    const QByteArray Value = Line.mid(Colon + 1).trimmed();
    if (Name == "content-length") {
      bool Number = false;
      const qlonglong Length = Value.toLongLong(&Number);
      Read.BodyTooBig = Read.BodyTooBig || !Number || Length < 0 || Length > MaxBodyBytes;
    } else if (Name == "transfer-encoding") {
      Read.BodyTooBig = true; // the page sends no body, let alone one of no stated length
    } else if (Name == "upgrade") {
      Read.Upgrade = Value.toLower().contains("websocket");
    }
  }
  return Read;
}

} // namespace

// One connection's guard, a child of its socket (it goes with it). Phases: the head (not yet
// handed over), HTTP (the server has it), a socket being opened, a page's socket.
class TWebConnection final : public QObject {
public:
  enum class TPhase { cpHead, cpHttp, cpUpgrading, cpSocket, cpClosing };

  TWebConnection(QTcpSocket &Socket, TWebListener &Listener, const TWebSettings &Settings)
      : QObject(&Socket), fSocket(Socket), fListener(Listener), fSettings(Settings) {
    fSocket.setReadBufferSize(fSettings.MaxHeadBytes);
    connect(&fSocket, &QTcpSocket::readyRead, this, &TWebConnection::HeadRead);
    connect(&fSocket, &QTcpSocket::disconnected, this, [this] {
      if (fPhase == TPhase::cpHead || fPhase == TPhase::cpClosing)
        fSocket.deleteLater(); // once handed over, the HTTP server or the page's socket deletes it
    });
    fDeadline.setSingleShot(true);
    connect(&fDeadline, &QTimer::timeout, this, &TWebConnection::DeadlinePassed);
    fDeadline.start(fSettings.HeadDeadline);
  }

  [[nodiscard]] TPhase Phase() const { return fPhase; }
  [[nodiscard]] QTcpSocket &Socket() const { return fSocket; }

  void Upgraded() {
    fPhase = TPhase::cpSocket;
    fDeadline.stop(); // the page's session has its own deadlines
  }

  /// Whether it may be closed for a newcomer: it has not yet sent its request, or it is kept
  /// alive with every request answered.
  [[nodiscard]] bool Displaceable() const { return fPhase == TPhase::cpHead || (fPhase == TPhase::cpHttp && fAnswered); }
  void Displace() { Close(); }

private:
  void HeadRead() {
    const qint64 Available = fSocket.bytesAvailable();
    const QByteArray Bytes = fSocket.peek(std::min(Available, fSettings.MaxHeadBytes));
    const qsizetype End = Bytes.indexOf("\r\n\r\n");
    if (End < 0) {
      if (Available >= fSettings.MaxHeadBytes)
        Answer("431 Request Header Fields Too Large", "the request's head is larger than this desktop takes");
      return; // more to come; the socket reads no more than the cap meanwhile
    }
    const THead Head = ReadHead(Bytes.left(End), fSettings.MaxBodyBytes);
    if (Head.BodyTooBig) {
      Answer("413 Content Too Large", "this desktop takes no request body of this size");
      return;
    }
    disconnect(&fSocket, &QTcpSocket::readyRead, this, &TWebConnection::HeadRead);
    if (Head.Upgrade) {
      // The WebSocket reads a frame whole: its reads may hold one sealed action; the
      // session's frame limits are checked on each header before the payload is read.
      fPhase = TPhase::cpUpgrading;
      fSocket.setReadBufferSize(fSettings.MaxActionBytes + TWebSeal::cOverhead + cFrameHeaderBytes);
      fDeadline.start(fSettings.HeadDeadline);
    } else {
      fPhase = TPhase::cpHttp;
      fSocket.setReadBufferSize(fSettings.MaxHeadBytes + fSettings.MaxBodyBytes);
      // Idle is counted from the last answer: the next request must come within the limit.
      // Answered in full and asked nothing since, it may be closed for a newcomer: a browser
      // keeps several such sockets per page, and a room of phones would hold every place.
      connect(&fSocket, &QTcpSocket::bytesWritten, this, [this] {
        fDeadline.start(fSettings.HttpIdleLimit);
        fAnswered = fSocket.bytesToWrite() == 0;
      });
      connect(&fSocket, &QTcpSocket::readyRead, this, [this] { fAnswered = false; });
      fDeadline.start(fSettings.HttpIdleLimit);
    }
    fListener.Ready(this);
  }

  void DeadlinePassed() {
    if (fPhase == TPhase::cpHead)
      Answer("408 Request Timeout", "the request's head did not come in time");
    else if (fPhase == TPhase::cpClosing)
      Close();
    else
      Close();
  }

  // One line of why; only ever before the HTTP server has the connection. Closing with the
  // peer's bytes unread would reset the connection, and the peer might lose the answer: what
  // it sends on is read and dropped for a while (and a little), then the connection closes.
  void Answer(const QByteArray &Status, const QByteArray &Why) {
    const QByteArray Body = Why + ".\n";
    fSocket.write("HTTP/1.1 " + Status + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
    fPhase = TPhase::cpClosing;
    disconnect(&fSocket, &QTcpSocket::readyRead, this, nullptr);
    connect(&fSocket, &QTcpSocket::readyRead, this, &TWebConnection::Drain);
    Drain();
    fDeadline.start(cLingerTime);
  }

  void Drain() {
    fDrained += fSocket.skip(fSocket.bytesAvailable());
    if (fDrained > cLingerBytes)
      Close();
  }

  void Close() {
    fDeadline.stop();
    fSocket.abort();
    fSocket.deleteLater();
  }

  QTcpSocket &fSocket;
  TWebListener &fListener;
  const TWebSettings fSettings;
  TPhase fPhase = TPhase::cpHead;
  qint64 fDrained = 0;
  bool fAnswered = false; // HTTP: the last request's answer is out, and nothing came since
  QTimer fDeadline;
};

TWebListener::TWebListener(const TWebSettings &Settings, QObject *Parent) : QTcpServer(Parent), fSettings(Settings) {
  // Out of files (or another failure) pauses accepting: resumed after a while, by itself.
  fResume.setSingleShot(true);
  connect(&fResume, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
  connect(this, &QTcpServer::acceptError, this, [this] {
    pauseAccepting();
    fResume.start(fSettings.AcceptRetry);
  });
}

TWebListener::~TWebListener() = default;

void TWebListener::Forget() {
  std::erase_if(fConnections, [](const QPointer<TWebConnection> &Connection) { return Connection.isNull(); });
}

int TWebListener::ConnectionCount() const {
  return static_cast<int>(std::count_if(fConnections.begin(), fConnections.end(),
                                        [](const QPointer<TWebConnection> &Connection) { return !Connection.isNull(); }));
}

void TWebListener::incomingConnection(qintptr Descriptor) {
  // Deleted by its guard, the HTTP server or its page. Over HTTPS everything above reads what
  // the TLS layer decrypted: the head's bounds and deadline (which the handshake counts in) too.
  QTcpSocket *const Socket = fSettings.Tls ? new QSslSocket(this) : new QTcpSocket(this);
  if (!Socket->setSocketDescriptor(Descriptor)) {
    // Not taken over (a peer gone before it was accepted, say): the descriptor is still ours.
    ::close(static_cast<int>(Descriptor));
    Socket->deleteLater();
    return;
  }
  if (auto *const Tls = qobject_cast<QSslSocket *>(Socket)) {
    Tls->setSslConfiguration(*fSettings.Tls);
    Tls->startServerEncryption();
  }
  Forget();
  bool IsV4 = false;
  const quint32 V4 = Socket->peerAddress().toIPv4Address(&IsV4);
  const QHostAddress From = IsV4 ? QHostAddress(V4) : Socket->peerAddress();
  const auto IsFromThere = [&](const QPointer<TWebConnection> &Connection) {
    return Connection->Socket().peerAddress().isEqual(From, QHostAddress::TolerantConversion);
  };
  // Over a cap, room is made from the oldest connection that has not sent its whole head
  // yet, or is kept alive with its requests answered (of the same address when that address
  // is at its share): browsers keep idle preconnected and kept-alive sockets, and peers gone
  // before their close was read still hold places. One whose request is being answered, and
  // a page's socket, are never closed for a newcomer.
  const auto MakeRoom = [&](auto &&Among) {
    const auto Oldest = std::find_if(fConnections.begin(), fConnections.end(), [&](const auto &Connection) {
      return Connection->Displaceable() && Among(Connection);
    });
    if (Oldest == fConnections.end())
      return false;
    (*Oldest)->Displace();
    fConnections.erase(Oldest);
    return true;
  };
  const bool HasRoom =
      (std::count_if(fConnections.begin(), fConnections.end(), IsFromThere) < fSettings.MaxConnectionsPerAddress ||
       MakeRoom(IsFromThere)) &&
      (static_cast<int>(fConnections.size()) < fSettings.MaxConnections || MakeRoom([](const auto &) { return true; }));
  if (!HasRoom) {
    Socket->abort();
    Socket->deleteLater();
    return;
  }
  fConnections.emplace_back(new TWebConnection(*Socket, *this, fSettings)); // a child of its socket
}

void TWebListener::Ready(TWebConnection *Connection) {
  QTcpSocket &Socket = Connection->Socket();
  addPendingConnection(&Socket);
  emit newConnection();
  // The head is already in: the HTTP server reads it on this signal, as if it had just come.
  QMetaObject::invokeMethod(
      &Socket, [Target = QPointer<QTcpSocket>(&Socket)] {
        if (Target && Target->bytesAvailable() > 0)
          emit Target->readyRead();
      },
      Qt::QueuedConnection);
}

void TWebListener::Upgraded(const QHostAddress &Address, quint16 Port) {
  Forget();
  for (const auto &Connection : fConnections)
    if (Connection->Phase() == TWebConnection::TPhase::cpUpgrading && Connection->Socket().peerPort() == Port &&
        Connection->Socket().peerAddress().isEqual(Address, QHostAddress::TolerantConversion)) {
      Connection->Upgraded();
      return;
    }
}
