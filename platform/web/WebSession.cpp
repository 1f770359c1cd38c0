// SPDX-License-Identifier: GPL-3.0-or-later
// A page's socket: limits, deadlines, the seal, and the split into text messages and actions.
#include "web/WebSession.h"

#include "web/WebMessages.h"

#include <QJsonDocument>

// Carries one page's socket from opening to end, in two phases split by Join. Before it, only
// small plain text is taken and passed on through Text; after it, only sealed binary is, opened in
// BinaryReceived and split by kind into TakeText and TakeBytes. Stroke undos and actions draw
// their numbers from the same counter. Refuse, Drop, both timers and the socket's own disconnect
// all end in Close, which emits Closed once.
TWebSession::TWebSession(std::unique_ptr<QWebSocket> Socket, const TWebSettings &Settings, QObject *Parent)
    : QObject(Parent), fSocket(std::move(Socket)), fSettings(Settings) {
  // Checked by Qt on each frame's header, before its payload is read or stored.
  fSocket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(fSettings.MaxJoinBytes));
  fSocket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(fSettings.MaxJoinBytes));
  // The unique_ptr owns the socket; a QObject parent left in place would delete it a second time.
  fSocket->setParent(nullptr);
  connect(fSocket.get(), &QWebSocket::textMessageReceived, this, &TWebSession::TextReceived);
  connect(fSocket.get(), &QWebSocket::binaryMessageReceived, this, &TWebSession::BinaryReceived);
  connect(fSocket.get(), &QWebSocket::disconnected, this, &TWebSession::Close);
  fJoinTimer.setSingleShot(true);
  connect(&fJoinTimer, &QTimer::timeout, this, [this] {
    Refuse(QStringLiteral("late"), tr("The desktop did not hear from this page in time: reload it."));
  });
  fJoinTimer.start(fSettings.JoinDeadline);
  fIdleTimer.setSingleShot(true);
  connect(&fIdleTimer, &QTimer::timeout, this, &TWebSession::Close);
  fIdleTimer.start(fSettings.IdleLimit);
}

TWebSession::~TWebSession() {
  if (fSocket) {
    // Comes before abort, whose disconnected signal would otherwise run Close and emit Closed from
    // an object being destroyed.
    disconnect(fSocket.get(), nullptr, this, nullptr);
    fSocket->abort();
  }
}

QString TWebSession::Address() const {
  const QHostAddress Peer = fSocket->peerAddress();
  bool IsV4 = false;
  const quint32 V4 = Peer.toIPv4Address(&IsV4); // a v4-mapped v6 address reads as v4
  return IsV4 ? QHostAddress(V4).toString() : Peer.toString();
}

void TWebSession::Join(TWebDevice Device, std::uint32_t LastHandled, const WebKeys::TSessionKeys &Keys) {
  fDevice = std::move(Device);
  fSequence = LastHandled;
  fJoined = true;
  // From here on Send seals and TextReceived drops plain text, so anything the page must read in
  // the clear has to be sent before Join.
  fSeal.emplace(Keys.ToPage, Keys.ToDesktop);
  fJoinTimer.stop();
  // The socket counts sealed bytes, so the seal's overhead is added; without it an action of
  // exactly MaxActionBytes would be cut off.
  const auto Sealed = static_cast<quint64>(fSettings.MaxActionBytes + TWebSeal::cOverhead);
  fSocket->setMaxAllowedIncomingFrameSize(Sealed);
  fSocket->setMaxAllowedIncomingMessageSize(Sealed);
}

void TWebSession::Send(const QJsonObject &Message) {
  if (fClosed)
    return;
  const QByteArray Text = QJsonDocument(Message).toJson(QJsonDocument::Compact);
  if (!fSeal) {
    fSocket->sendTextMessage(QString::fromUtf8(Text));
    return;
  }
  const QByteArray Sealed = fSeal->Seal(TSealedKind::skText, Text);
  if (Sealed.isEmpty())
    Drop(QStringLiteral("spent"));
  else
    fSocket->sendBinaryMessage(Sealed);
}

void TWebSession::SendBinary(const QByteArray &Message) {
  if (fClosed)
    return;
  // The new message counts too: with the default 24 MiB limit and 20 MiB still waiting, a 5 MiB
  // message closes the page.
  if (fSocket->bytesToWrite() + Message.size() + TWebSeal::cOverhead > fSettings.MaxUnsentBytes) {
    Close();
    return;
  }
  // Only a joined page hears the board: under its seal, as everything after the join.
  const QByteArray Sealed = fSeal ? fSeal->Seal(TSealedKind::skBytes, Message) : QByteArray();
  // Also empty when the page has not joined, so calling this before Join closes the page.
  if (Sealed.isEmpty())
    Drop(QStringLiteral("spent"));
  else
    fSocket->sendBinaryMessage(Sealed);
}

void TWebSession::Refuse(const QString &Reason, const QString &Words) {
  Send({{QStringLiteral("type"), QStringLiteral("refused")},
        {QStringLiteral("reason"), Reason},
        {QStringLiteral("text"), Words}});
  // 4000 to 4999 are the application's own close codes.
  if (!fClosed)
    fSocket->close(static_cast<QWebSocketProtocol::CloseCode>(4000), Reason);
  // The socket has already left the connected state here, so Close sends no second close and the
  // page keeps code 4000 with its reason.
  Close();
}

void TWebSession::Close() {
  if (fClosed)
    return;
  // Set before the socket is closed, because its disconnected signal calls Close again; the flag
  // makes that second call return at once.
  fClosed = true;
  fJoinTimer.stop();
  fIdleTimer.stop();
  if (fSocket->state() == QAbstractSocket::ConnectedState)
    fSocket->close();
  emit Closed(this);
}

void TWebSession::Drop(const QString &Reason) {
  if (!fClosed)
    fSocket->close(static_cast<QWebSocketProtocol::CloseCode>(4001), Reason);
  Close();
}

void TWebSession::TextReceived(const QString &Message) {
  if (fClosed)
    return;
  // Once sealed, a plain message is someone else's.
  if (fSeal) {
    Drop(QStringLiteral("unsealed"));
    return;
  }
  fIdleTimer.start(fSettings.IdleLimit);
  TakeText(Message);
}

void TWebSession::BinaryReceived(const QByteArray &Message) {
  if (fClosed)
    return;
  if (!fSeal) {
    Refuse(QStringLiteral("not-admitted"), tr("This page has not joined the desktop: nothing was drawn."));
    return;
  }
  const auto Opened = fSeal->Open(Message);
  if (!Opened) {
    Drop(QStringLiteral("unreadable"));
    return;
  }
  // Restarted only after the seal has opened, so unreadable messages never prolong the session.
  fIdleTimer.start(fSettings.IdleLimit);
  if (Opened->Kind == TSealedKind::skText)
    TakeText(QString::fromUtf8(Opened->Payload));
  else
    TakeBytes(Opened->Payload);
}

void TWebSession::TakeText(const QString &Message) {
  // After joining the socket admits action-sized messages; text stays small.
  const auto Parsed = ParsePageMessage(Message, fSettings.MaxJoinBytes);
  if (!Parsed) {
    Refuse(QStringLiteral("malformed"), tr("The page sent a message the desktop does not take."));
    return;
  }
  if (fJoined && Parsed->value(QStringLiteral("type")) == QLatin1String("undo-stroke")) {
    // Joined with LastHandled 7, an action takes 8 and an undo after it 9.
    emit UndoStroke(this, ++fSequence);
    return;
  }
  emit Text(this, *Parsed);
}

void TWebSession::TakeBytes(const QByteArray &Message) { emit Action(this, Message, ++fSequence); }
