// SPDX-License-Identifier: GPL-3.0-or-later
// The page's files from the program's resources under :/web, and the joining, limits and
// numbering of its sockets.
#include "web/WebServer.h"

#include "admission/AdmissionCrypto.h"
#include "web/WebMessages.h"
#include "web/WebListener.h"
#include "web/WebSession.h"

#include <QFile>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace {

const QString cType = QStringLiteral("type");

QByteArray ContentType(const QString &Name) {
  static const std::pair<const char *, const char *> cTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
      {".png", "image/png"},                 {".webmanifest", "application/manifest+json"}};
  for (const auto &[Suffix, Type] : cTypes)
    if (Name.endsWith(QLatin1String(Suffix)))
      return Type;
  return "application/octet-stream";
}

// A file of the page, or 404. Names are one path segment of letters, digits, '-' and '.'.
QHttpServerResponse PageFile(const QString &Name) {
  const bool Plain = !Name.isEmpty() && !Name.startsWith(QLatin1Char('.')) &&
                     std::all_of(Name.begin(), Name.end(), [](QChar C) {
                       return C.isLetterOrNumber() || C == QLatin1Char('-') || C == QLatin1Char('.');
                     });
  QFile File(QStringLiteral(":/web/") + Name);
  if (!Plain || !File.open(QIODevice::ReadOnly))
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
  return QHttpServerResponse(ContentType(Name), File.readAll());
}

QString Hex(const QByteArray &Bytes) { return QString::fromLatin1(Bytes.toHex()); }

// Whether an upgrade's Origin is this very host and port: a page of another site in the
// phone's browser, or a request that names no page at all, may not use the desktop's socket.
bool FromOwnPage(const QString &Origin, const QUrl &Request, bool Secure) {
  const QUrl From(Origin);
  const int Default = Secure ? 443 : 80;
  return !From.host().isEmpty() && From.host() == Request.host() && From.port(Default) == Request.port(Default);
}

// Whether an upgrade's Host names this desktop, with its port: an IP literal of one of its
// interfaces, its host name (or that name under .local), or localhost over loopback. A page
// of a domain that a rebinding DNS points at the desktop names its own domain instead.
bool ToOwnHost(const QByteArray &Host, std::uint16_t Port, const QHostAddress &Local, bool Secure) {
  static const QRegularExpression cForm(QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(?::([0-9]{1,5}))?$)"));
  const QRegularExpressionMatch Match = cForm.match(QString::fromLatin1(Host));
  if (!Match.hasMatch())
    return false;
  const QString NamedPort = Match.captured(2);
  if ((NamedPort.isEmpty() ? (Secure ? 443U : 80U) : NamedPort.toUInt()) != Port)
    return false;
  QString Name = Match.captured(1);
  if (Name.startsWith(QLatin1Char('[')))
    Name = Name.mid(1, Name.size() - 2);
  if (QHostAddress Literal; Literal.setAddress(Name)) {
    const auto Own = QNetworkInterface::allAddresses();
    return std::any_of(Own.begin(), Own.end(), [&](const QHostAddress &Address) {
      return Address.isEqual(Literal, QHostAddress::TolerantConversion);
    });
  }
  if (Name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return Local.isLoopback();
  const QString HostName = QHostInfo::localHostName();
  return !HostName.isEmpty() && (Name.compare(HostName, Qt::CaseInsensitive) == 0 ||
                                 Name.compare(HostName + QLatin1String(".local"), Qt::CaseInsensitive) == 0);
}

// Answers an upgrade that may not have the socket with 403 and one line of why, then closes.
// The server hands the socket to the WebSocket handshake after the route returns, rolling its
// read back to the request: the request is taken off the socket here, so no handshake follows
// the refusal, and the socket closes once the answer is out.
void RefuseUpgrade(QHttpServerResponder &Responder, const QByteArray &Why) {
  QTcpSocket *const Socket = Responder.socket();
  Responder.write("Forbidden: only the drawing page this desktop serves may open its socket; " + Why + ".\n",
                  {{"Content-Type", "text/plain; charset=utf-8"},
                   {"Cache-Control", "no-store"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Connection", "close"}},
                  QHttpServerResponder::StatusCode::Forbidden);
  if (Socket->isTransactionStarted()) {
    Socket->commitTransaction();
    Socket->startTransaction();
  }
  Socket->disconnectFromHost();
}

} // namespace

TWebServer::TWebServer(TAdmissionGate &Gate, TWebSettings Settings, QObject *Parent)
    : QObject(Parent), fGate(Gate), fSettings(std::move(Settings)), fHttp(std::make_unique<QHttpServer>()),
      fTokens(fSettings.TokenLife) {
  fHttp->route(QStringLiteral("/"), [] { return PageFile(QStringLiteral("index.html")); });
  // The socket's upgrade request also passes the router, before its handshake: a right one
  // is answered nothing there, or a 404 would go out before the handshake.
  fHttp->route(QStringLiteral("/socket"), [this](const QHttpServerRequest &Request, QHttpServerResponder &&Responder) {
    const QByteArray Origin = Request.value("origin");
    if (!ToOwnHost(Request.value("host"), fPort, Responder.socket()->localAddress(), Secure()))
      RefuseUpgrade(Responder, "this request's Host is not this desktop's address or name");
    else if (Origin.isEmpty())
      RefuseUpgrade(Responder, "this request names no Origin");
    else if (!FromOwnPage(QString::fromUtf8(Origin), Request.url(), Secure()))
      RefuseUpgrade(Responder, "this request comes from another site's page");
  });
  fHttp->route(QStringLiteral("/<arg>"), [](const QString &Name) { return PageFile(Name); });
  // The page runs only its own files, is framed by nobody and tells no one where it came from.
  fHttp->afterRequest([](QHttpServerResponse &&Response) {
    Response.setHeader("Content-Security-Policy",
                       "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    Response.setHeader("Referrer-Policy", "no-referrer");
    Response.setHeader("X-Content-Type-Options", "nosniff");
    Response.setHeader("Cache-Control", "no-store");
    return std::move(Response);
  });
  connect(fHttp.get(), &QHttpServer::newWebSocketConnection, this, &TWebServer::NewConnection);
}

TWebServer::~TWebServer() {
  fSessions.clear(); // before the HTTP server whose sockets they were
}

bool TWebServer::Listen() {
  // Our own listener under the HTTP server, a child of it, so that a connection's cost is
  // bounded before Qt's parser reads it.
  auto *const Listener = new TWebListener(fSettings, fHttp.get());
  if (!Listener->listen(fSettings.ListenAddress, fSettings.Port)) {
    fError = tr("TCP port %1 is taken or not allowed").arg(fSettings.Port);
    Listener->deleteLater();
    return false;
  }
  fListener = Listener;
  fHttp->bind(Listener);
  fPort = Listener->serverPort();
  return true;
}

int TWebServer::ConnectionCount() const { return fListener ? fListener->ConnectionCount() : 0; }

void TWebServer::SetDesktopName(const QString &Name) { fName = Name; }

void TWebServer::SetSurface(QSize Size) {
  if (Size.isEmpty() || Size == fSurface)
    return;
  fSurface = Size;
  for (const auto &Session : fSessions)
    if (Session->Joined())
      Session->Send(SurfaceMessage());
}

QJsonObject TWebServer::SurfaceMessage() const {
  return {{cType, QStringLiteral("surface")}, {QStringLiteral("width"), fSurface.width()},
          {QStringLiteral("height"), fSurface.height()}};
}

QString TWebServer::IssueToken() {
  QString Token = fTokens.Issue();
  emit TokenChanged();
  return Token;
}

QString TWebServer::IssueWatchToken() {
  QString Token = fWatchTokens.Issue();
  emit TokenChanged();
  return Token;
}

void TWebServer::RevokeToken() {
  fTokens.Revoke();
  fWatchTokens.Revoke();
  emit TokenChanged();
}

std::vector<TWebDevice> TWebServer::Joined() const {
  std::vector<TWebDevice> List;
  for (const auto &Session : fSessions)
    if (Session->Joined() && !Session->Ended())
      List.push_back(Session->Device());
  return List;
}

bool TWebServer::EndSessionsOf(const QByteArray &DeviceId) {
  bool Ended = false;
  for (const auto &Session : fSessions)
    if (Session->Joined() && !Session->Ended() && Session->Device().Id == DeviceId) {
      // Closed at once, so nothing it sends is read; it leaves the list on the next turn.
      Session->Refuse(QStringLiteral("forgotten"),
                      tr("The desktop forgot this device: scan its QR code again to draw."));
      Ended = true;
    }
  return Ended;
}

void TWebServer::NewConnection() {
  while (fHttp->hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> Socket = fHttp->nextPendingWebSocketConnection();
    if (!Socket)
      continue;
    if (fListener)
      fListener->Upgraded(Socket->peerAddress(), Socket->peerPort());
    // The router has answered a wrong Host or Origin already; checked again here, with the path.
    if (!ToOwnHost(Socket->requestUrl().authority().toLatin1(), fPort, Socket->localAddress(), Secure()) ||
        !FromOwnPage(Socket->origin(), Socket->requestUrl(), Secure()) || Socket->requestUrl().path() != QLatin1String("/socket")) {
      Socket->abort();
      continue;
    }
    auto Session = std::make_unique<TWebSession>(std::move(Socket), fSettings);
    const QString Address = Session->Address();
    // Joined watchers have slots of their own: they never keep a drawing page out.
    const auto Counted = [&](const auto &Other) { return !(Other->Joined() && Other->Device().Watching); };
    const auto FromThere = std::count_if(fSessions.begin(), fSessions.end(), [&](const auto &Other) {
      return Counted(Other) && Other->Address() == Address;
    });
    const auto InAll = std::count_if(fSessions.begin(), fSessions.end(), Counted);
    if (InAll >= fSettings.MaxSessions || FromThere >= fSettings.MaxPerAddress) {
      // Room is made from the oldest page still joining from there (or anywhere, when the
      // cap in all is reached); joined pages are never displaced by newcomers.
      const bool AddressFull = FromThere >= fSettings.MaxPerAddress;
      const auto Oldest = std::find_if(fSessions.begin(), fSessions.end(), [&](const auto &Other) {
        return !Other->Joined() && (!AddressFull || Other->Address() == Address);
      });
      if (Oldest == fSessions.end()) {
        Session->Refuse(QStringLiteral("busy"), tr("The desktop has as many pages as it takes: try again later."));
        continue;
      }
      (*Oldest)->Refuse(QStringLiteral("busy"), tr("The desktop has as many pages as it takes: try again later."));
    }
    TWebSession *Raw = Session.get();
    connect(Raw, &TWebSession::Text, this, &TWebServer::SessionText);
    connect(Raw, &TWebSession::Action, this, &TWebServer::SessionAction);
    connect(Raw, &TWebSession::UndoStroke, this, &TWebServer::SessionUndoStroke);
    connect(Raw, &TWebSession::Closed, this, &TWebServer::SessionClosed, Qt::QueuedConnection);
    const TDesktopHalf &Half = fHalves[Raw] = {Admission::RandomBytes(Admission::cNonceSize), WebKeys::NewKeyPair()};
    fSessions.push_back(std::move(Session));
    Raw->Send({{cType, QStringLiteral("hello")},
               {QStringLiteral("version"), cPageProtocol},
               {QStringLiteral("name"), fName},
               {QStringLiteral("board"), Hex(fGate.Store().BoardId())},
               {QStringLiteral("nonce"), Hex(Half.Nonce)},
               {QStringLiteral("key"), Hex(Half.Key.Public)},
               {QStringLiteral("open"), fGate.OpenBoard()}});
  }
}

void TWebServer::SessionText(TWebSession *Session, const QJsonObject &Message) {
  const QString Type = Message.value(cType).toString();
  if (Type == QLatin1String("ping"))
    Session->Send({{cType, QStringLiteral("pong")}});
  else if (Type == QLatin1String("join") && !Session->Joined())
    SessionJoin(Session, Message);
  else if (!Session->Joined())
    Session->Refuse(QStringLiteral("not-admitted"), tr("This page has not joined the desktop: nothing was drawn."));
  else if (Type == QLatin1String("progress") && fProgressHandler) {
    // Ink in progress is shown, never kept: a message that does not decode is dropped.
    const auto Bytes = QByteArray::fromBase64Encoding(Message.value(QStringLiteral("data")).toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (Bytes)
      fProgressHandler(*Bytes, Session->Device());
  }
  // Other control messages of a joined page are for later versions: ignored.
}

void TWebServer::SessionJoin(TWebSession *Session, const QJsonObject &Message) {
  // A page of before the seal (a copy the browser kept) would prove the wrong way: it is
  // told what to do instead of failing on a proof.
  if (JoinVersion(Message) != cPageProtocol) {
    Session->Refuse(QStringLiteral("version"), tr("This page is out of date: reload it to draw."));
    return;
  }
  const auto Join = ParseJoin(Message);
  const auto Half = fHalves.find(Session);
  const auto Shared = Join && Half != fHalves.end() ? WebKeys::Shared(Half->second.Key.Private, Join->Key) : std::nullopt;
  if (!Shared) {
    Session->Refuse(QStringLiteral("malformed"), tr("The page sent a message the desktop does not take."));
    return;
  }
  const WebKeys::THandshake Handshake{fGate.Store().BoardId(), Join->Device, Half->second.Nonce,
                                      Half->second.Key.Public, Join->Nonce, Join->Key};
  TWebDevice Device{Join->Device, Join->Name.isEmpty() ? tr("Web page") : Join->Name, Session->Address()};
  const auto ProvesToken = [&](const QString &Kept) {
    return !Join->Proof.isEmpty() && Admission::SameBytes(WebKeys::TokenProof(Kept, Handshake), Join->Proof);
  };
  // The watch link admits as many devices as scan it, on an open board too; each is kept as
  // watching, so its later joins watch as well.
  if (QString Watch; Join->With == TJoinProof::jpToken && fWatchTokens.Check(ProvesToken, Watch) == TTokenCheck::tcAccepted) {
    Device.Watching = true;
    QByteArray Secret;
    if (!fGate.OpenBoard()) {
      Secret = WebKeys::SecretFromToken(Watch, *Shared, Handshake);
      fGate.Store().Admit({Device.Id, Device.Name, Secret, true});
    }
    Admit(Session, std::move(Device), WebKeys::SessionKeys(*Shared, Secret, Handshake));
    return;
  }
  if (fGate.OpenBoard()) {
    // Nobody is proved, but what is drawn is still nobody else's to read.
    Admit(Session, std::move(Device), WebKeys::SessionKeys(*Shared, {}, Handshake));
    return;
  }
  if (Join->With == TJoinProof::jpSecret) {
    const auto Answer = Join->Proof.isEmpty() ? TAdmissionGate::TAnswer{TAdmissionStatus::asWrongProof}
                                              : fGate.Prove(Device.Address, Handshake.Exchange(), Join->Proof);
    const auto Kept = Answer.Status == TAdmissionStatus::asAdmitted ? fGate.Store().Find(Device.Id) : std::nullopt;
    // Forgotten between the proof and here: as if it had been before.
    switch (Answer.Status == TAdmissionStatus::asAdmitted && !Kept ? TAdmissionStatus::asUnknownDevice : Answer.Status) {
    case TAdmissionStatus::asAdmitted:
      Device.Name = Kept->Name;
      Device.Watching = Kept->Watching;
      Admit(Session, std::move(Device), WebKeys::SessionKeys(*Shared, Kept->Secret, Handshake));
      return;
    case TAdmissionStatus::asHeldOff:
      Session->Refuse(QStringLiteral("held-off"), tr("Too many wrong tries from this address: wait a minute."));
      return;
    case TAdmissionStatus::asUnknownDevice:
      Session->Refuse(QStringLiteral("unknown-device"),
                      tr("The desktop no longer knows this device: scan its QR code again."));
      return;
    default:
      Session->Refuse(QStringLiteral("wrong-proof"), tr("The desktop does not know this page's key: scan its QR code again."));
      return;
    }
  }
  QString Token;
  const TTokenCheck Check =
      Join->With == TJoinProof::jpToken && !Join->Proof.isEmpty()
          ? fTokens.Take(ProvesToken, Token)
          : TTokenCheck::tcMissing;
  if (Check != TTokenCheck::tcAccepted) {
    Session->Refuse(QStringLiteral("token"), tr(TokenCheckWords(Check)));
    return;
  }
  const QByteArray Secret = WebKeys::SecretFromToken(Token, *Shared, Handshake);
  fGate.Store().Admit({Device.Id, Device.Name, Secret});
  Admit(Session, std::move(Device), WebKeys::SessionKeys(*Shared, Secret, Handshake));
  // The next phone scans a fresh code: the panel shows one at once.
  IssueToken();
}

void TWebServer::Admit(TWebSession *Session, TWebDevice Device, const WebKeys::TSessionKeys &Keys) {
  // One live page per device: a reload's new socket replaces the old one, which may not
  // have noticed yet that it is gone.
  for (const auto &Other : fSessions)
    if (Other.get() != Session && Other->Joined() && Other->Device().Id == Device.Id)
      Other->Refuse(QStringLiteral("replaced"), tr("This device joined again from another page."));
  const auto Watchers = std::count_if(fSessions.begin(), fSessions.end(), [&](const auto &Other) {
    return Other.get() != Session && Other->Joined() && !Other->Ended() && Other->Device().Watching;
  });
  if (Device.Watching && Watchers >= fSettings.MaxWatchers) {
    Session->Refuse(QStringLiteral("busy"), tr("The desktop has as many watching pages as it takes: try again later."));
    return;
  }
  const std::uint32_t Last = fLastHandled[Device.Id];
  const bool Watching = Device.Watching;
  fHalves.erase(Session);
  Session->Join(std::move(Device), Last, Keys);
  // The first message the page can open: it shows the desktop holds the same keys.
  QJsonObject Welcome{{cType, QStringLiteral("welcome")}, {QStringLiteral("name"), fName},
                      {QStringLiteral("last"), static_cast<qint64>(Last)}};
  if (Watching)
    Welcome.insert(QStringLiteral("role"), QStringLiteral("watch"));
  Session->Send(Welcome);
  Session->Send(SurfaceMessage());
  emit PageJoined(Session->Device().Id);
  emit SessionsChanged();
}

void TWebServer::SendTo(const QByteArray &DeviceId, const QByteArray &Message) {
  for (const auto &Session : fSessions)
    if (Session->Joined() && !Session->Ended() && Session->Device().Id == DeviceId)
      Session->SendBinary(Message);
}

void TWebServer::SessionAction(TWebSession *Session, const QByteArray &Bytes, std::uint32_t Sequence) {
  TWebReply Reply{6, tr("The desktop could not take this.")};
  if (fHandler)
    Reply = fHandler(Bytes, Session->Device());
  Answer(Session, Sequence, Reply);
}

void TWebServer::SessionUndoStroke(TWebSession *Session, std::uint32_t Sequence) {
  TWebReply Reply{6, tr("The desktop could not take this.")};
  if (fUndoHandler)
    Reply = fUndoHandler(Session->Device());
  Answer(Session, Sequence, Reply);
}

void TWebServer::Answer(TWebSession *Session, std::uint32_t Sequence, const TWebReply &Reply) {
  // Counted whatever the handler said: a refused action is never sent again either. Bounded:
  // on an open board any page may name a new device.
  if (fLastHandled.size() >= 4096 && fLastHandled.count(Session->Device().Id) == 0)
    fLastHandled.erase(fLastHandled.begin());
  fLastHandled[Session->Device().Id] = Sequence;
  Session->Send({{cType, QStringLiteral("status")},
                 {QStringLiteral("seq"), static_cast<qint64>(Sequence)},
                 {QStringLiteral("status"), Reply.Status},
                 {QStringLiteral("text"), Reply.Text}});
}

void TWebServer::SessionClosed(TWebSession *Session) {
  fHalves.erase(Session);
  const auto Found = std::find_if(fSessions.begin(), fSessions.end(),
                                  [&](const auto &Owned) { return Owned.get() == Session; });
  if (Found == fSessions.end())
    return;
  const bool WasJoined = (*Found)->Joined();
  fSessions.erase(Found);
  if (WasJoined)
    emit SessionsChanged();
}
