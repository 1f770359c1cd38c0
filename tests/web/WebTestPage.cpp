// SPDX-License-Identifier: GPL-3.0-or-later
// A test page over QWebSocket.
#include "WebTestPage.h"

#include "EventWait.h"
#include "admission/AdmissionCrypto.h"

#include <QJsonDocument>
#include <QUrl>

using namespace std::chrono_literals;

// Bounds on what a page waits to hear: generous, for slow sanitizer builds; a passing wait
// ends as soon as the message is there.
constexpr auto cPatience = 10000ms;

// Plays the page's side of a session: socket handlers are connected before the socket opens, and
// what arrives is kept in fHeard, fClear and fViews, which the Wait methods test. Calls have an
// order. WaitHello comes first, since the handshake is built from fHello; then a join, which draws
// fNonce, sends its proof and sets fSeal; from then on sends go out sealed and binary messages can
// be opened. Closing ends a wait early, so a waiting method tests its own condition again before
// reporting success.
TWebTestPage::TWebTestPage(std::uint16_t Port, QString Origin, TScheme Scheme)
    : Socket(Origin.isEmpty() ? QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(Scheme == TScheme::wsTls ? "https" : "http")).arg(Port)
                              : Origin) {
  // A self-signed certificate raises sslErrors, and the connection is dropped unless the errors
  // are ignored while that signal is being handled.
  if (Scheme == TScheme::wsTls)
    QObject::connect(&Socket, &QWebSocket::sslErrors, [this] { Socket.ignoreSslErrors(); });
  QObject::connect(&Socket, &QWebSocket::textMessageReceived, [this](const QString &Text) {
    fClear.push_back(Text.toUtf8());
    Heard(Text.toUtf8());
  });
  // What the desktop seals: its text messages, and the board as bytes. One that does not open
  // is heard as nothing, so a test sees it.
  QObject::connect(&Socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &Bytes) {
    // Before a join there is no seal, so a binary message that early is recorded as "unopened"
    // too.
    const auto Opened = fSeal ? fSeal->Open(Bytes) : std::nullopt;
    if (!Opened)
      fHeard.push_back({{QStringLiteral("type"), QStringLiteral("unopened")}});
    else if (Opened->Kind == TSealedKind::skText)
      Heard(Opened->Payload);
    else
      fViews.push_back(Opened->Payload);
  });
  // QWebSocket reads its socket's bytes in a queued call but says "disconnected" at once, so
  // the last messages and the close frame (with its code) may not have been read yet: the
  // page counts as closed once they have, after the calls queued before this one.
  QObject::connect(&Socket, &QWebSocket::disconnected, [this] {
    QMetaObject::invokeMethod(&Socket, [this] { fClosed = true; }, Qt::QueuedConnection);
  });
  Socket.open(QUrl(QStringLiteral("%1://127.0.0.1:%2/socket").arg(QLatin1String(Scheme == TScheme::wsTls ? "wss" : "ws")).arg(Port)));
}

// A hello followed at once by a close still counts, because the result rests on fHello and not on
// the socket being open.
bool TWebTestPage::WaitHello() {
  return WaitUntil([this] { return !fHello.isEmpty() || fClosed; }, cPatience) && !fHello.isEmpty();
}

// Scans from the start of fHeard and removes nothing, so a message heard before the call is found
// at once, and asking again for the same type does not wait for a newer one.
QJsonObject TWebTestPage::WaitFor(const QString &Type) {
  QJsonObject Found;
  WaitUntil([&] {
    for (const auto &Message : fHeard)
      if (Message.value(QStringLiteral("type")).toString() == Type) {
        Found = Message;
        return true;
      }
    return fClosed;
  }, cPatience);
  if (Found.isEmpty()) // the message may have come with the close
    for (const auto &Message : fHeard)
      if (Message.value(QStringLiteral("type")).toString() == Type)
        Found = Message;
  return Found;
}

// Count is the total since the page was made, not the number still to come: with two views already
// heard, WaitViews(3) waits for one more.
bool TWebTestPage::WaitViews(std::size_t Count) {
  return WaitUntil([&] { return fViews.size() >= Count || fClosed; }, cPatience) && fViews.size() >= Count;
}

bool TWebTestPage::WaitClosed() { return WaitUntil([this] { return fClosed; }, cPatience); }

// Text that is not a JSON object parses to an empty object and still takes a place in fHeard. A
// later hello replaces fHello, and with it the values the next handshake uses.
void TWebTestPage::Heard(const QByteArray &Text) {
  const QJsonObject Message = QJsonDocument::fromJson(Text).object();
  if (Message.value(QStringLiteral("type")) == QLatin1String("hello"))
    fHello = Message;
  fHeard.push_back(Message);
}

void TWebTestPage::SendJson(const QJsonObject &Message) {
  SendText(QString::fromUtf8(QJsonDocument(Message).toJson(QJsonDocument::Compact)));
}

void TWebTestPage::SendText(const QString &Text) {
  // Sealed text returns before fClear is touched, so that list holds only text that crossed the
  // network readable.
  if (fSeal) {
    Socket.sendBinaryMessage(fSeal->Seal(TSealedKind::skText, Text.toUtf8()));
    return;
  }
  fClear.push_back(Text.toUtf8());
  Socket.sendTextMessage(Text);
}

void TWebTestPage::SendBytes(const QByteArray &Bytes) {
  // The kind sealed in with the payload is what tells these bytes from JSON text, as both travel
  // as binary messages once sealed.
  Socket.sendBinaryMessage(fSeal ? fSeal->Seal(TSealedKind::skBytes, Bytes) : Bytes);
}

// Empty before a join, when there is no seal yet.
QByteArray TWebTestPage::Sealed(const QByteArray &Bytes) { return fSeal ? fSeal->Seal(TSealedKind::skBytes, Bytes) : QByteArray(); }

// Joins the desktop's half, read as hex from fHello, to the page's nonce and public key. It is
// rebuilt on each call from current state, so fNonce must be drawn before the first use in a join
// and left alone until the session keys are made.
WebKeys::THandshake TWebTestPage::Handshake(const QByteArray &Device) const {
  const auto Field = [this](const char *Name) {
    return QByteArray::fromHex(fHello.value(QLatin1String(Name)).toString().toLatin1());
  };
  return {Field("board"), Device, Field("nonce"), Field("key"), fNonce, fKey.Public};
}

QJsonObject TWebTestPage::SecretJoin(const QByteArray &Device, const QByteArray &Secret) {
  // Drawn before the message is built, because both the "nonce" field and the proof depend on it.
  // Each call replaces the nonce, so a join built earlier no longer matches Handshake.
  fNonce = Admission::RandomBytes(Admission::cNonceSize);
  return {{QStringLiteral("type"), QStringLiteral("join")},
          {QStringLiteral("version"), cPageProtocol},
          {QStringLiteral("device"), QString::fromLatin1(Device.toHex())},
          {QStringLiteral("name"), QStringLiteral("Test phone")},
          {QStringLiteral("nonce"), QString::fromLatin1(fNonce.toHex())},
          {QStringLiteral("key"), QString::fromLatin1(fKey.Public.toHex())},
          {QStringLiteral("with"), QStringLiteral("secret")},
          {QStringLiteral("proof"), QString::fromLatin1(WebKeys::SecretProof(Secret, Handshake(Device)).toHex())}};
}

void TWebTestPage::JoinWithToken(const QByteArray &Device, const QString &Token) {
  fNonce = Admission::RandomBytes(Admission::cNonceSize);
  // If no shared value can be computed, the join goes on with an empty one instead of stopping
  // here.
  const auto Shared = WebKeys::Shared(fKey.Private, Handshake(Device).DesktopKey).value_or(QByteArray());
  QJsonObject Message{{QStringLiteral("type"), QStringLiteral("join")},
                      {QStringLiteral("version"), cPageProtocol},
                      {QStringLiteral("device"), QString::fromLatin1(Device.toHex())},
                      {QStringLiteral("name"), QStringLiteral("Test phone")},
                      {QStringLiteral("nonce"), QString::fromLatin1(fNonce.toHex())},
                      {QStringLiteral("key"), QString::fromLatin1(fKey.Public.toHex())}};
  const bool Open = fHello.value(QStringLiteral("open")).toBool();
  // With an empty token the join goes out with neither "with" nor "proof".
  if (!Token.isEmpty()) {
    Message.insert(QStringLiteral("with"), QStringLiteral("token"));
    Message.insert(QStringLiteral("proof"), QString::fromLatin1(WebKeys::TokenProof(Token, Handshake(Device)).toHex()));
    // On an open board fSecret keeps whatever it held before.
    if (!Open)
      fSecret = WebKeys::SecretFromToken(Token, Shared, Handshake(Device));
  }
  // Sent before fSeal is set, since the join carries the nonce and public key in clear; the other
  // way round SendText would seal it.
  SendJson(Message);
  const auto Keys = WebKeys::SessionKeys(Shared, Open ? QByteArray() : fSecret, Handshake(Device));
  fSeal.emplace(Keys.ToDesktop, Keys.ToPage);
}

void TWebTestPage::JoinWithSecret(const QByteArray &Device, const QByteArray &Secret) {
  // SecretJoin also draws fNonce, so the Handshake calls below must follow it to cover the same
  // nonce as the proof.
  SendJson(SecretJoin(Device, Secret));
  const auto Shared = WebKeys::Shared(fKey.Private, Handshake(Device).DesktopKey).value_or(QByteArray());
  const bool Open = fHello.value(QStringLiteral("open")).toBool();
  // The secret is proved even on an open board but enters the keys only on a closed one. fSecret
  // is not changed, so Secret() still gives what a token join derived.
  const auto Keys = WebKeys::SessionKeys(Shared, Open ? QByteArray() : Secret, Handshake(Device));
  fSeal.emplace(Keys.ToDesktop, Keys.ToPage);
}

QByteArray TestDevice(char From) { return QByteArray(Admission::cIdSize, From); }
