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

TWebTestPage::TWebTestPage(std::uint16_t Port, QString Origin)
    : Socket(Origin.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(Port) : Origin) {
  QObject::connect(&Socket, &QWebSocket::textMessageReceived, [this](const QString &Text) {
    const QJsonObject Message = QJsonDocument::fromJson(Text.toUtf8()).object();
    if (Message.value(QStringLiteral("type")) == QLatin1String("hello"))
      fHello = Message;
    fHeard.push_back(Message);
  });
  QObject::connect(&Socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &Bytes) { fViews.push_back(Bytes); });
  // QWebSocket reads its socket's bytes in a queued call but says "disconnected" at once, so
  // the last messages and the close frame (with its code) may not have been read yet: the
  // page counts as closed once they have, after the calls queued before this one.
  QObject::connect(&Socket, &QWebSocket::disconnected, [this] {
    QMetaObject::invokeMethod(&Socket, [this] { fClosed = true; }, Qt::QueuedConnection);
  });
  Socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(Port)));
}

bool TWebTestPage::WaitHello() {
  return WaitUntil([this] { return !fHello.isEmpty() || fClosed; }, cPatience) && !fHello.isEmpty();
}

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

bool TWebTestPage::WaitViews(std::size_t Count) {
  return WaitUntil([&] { return fViews.size() >= Count || fClosed; }, cPatience) && fViews.size() >= Count;
}

bool TWebTestPage::WaitClosed() { return WaitUntil([this] { return fClosed; }, cPatience); }

void TWebTestPage::SendJson(const QJsonObject &Message) {
  Socket.sendTextMessage(QString::fromUtf8(QJsonDocument(Message).toJson(QJsonDocument::Compact)));
}

void TWebTestPage::SendBytes(const QByteArray &Bytes) { Socket.sendBinaryMessage(Bytes); }

void TWebTestPage::JoinWithToken(const QByteArray &Device, const QString &Token) {
  SendJson({{QStringLiteral("type"), QStringLiteral("join")},
            {QStringLiteral("device"), QString::fromLatin1(Device.toHex())},
            {QStringLiteral("name"), QStringLiteral("Test phone")},
            {QStringLiteral("token"), Token}});
}

void TWebTestPage::JoinWithSecret(const QByteArray &Device, const QByteArray &Secret) {
  const QByteArray Nonce = Admission::RandomBytes(Admission::cNonceSize);
  const Admission::TExchange Exchange{QByteArray::fromHex(fHello.value(QStringLiteral("board")).toString().toLatin1()),
                                      Device,
                                      QByteArray::fromHex(fHello.value(QStringLiteral("nonce")).toString().toLatin1()),
                                      Nonce};
  SendJson({{QStringLiteral("type"), QStringLiteral("join")},
            {QStringLiteral("device"), QString::fromLatin1(Device.toHex())},
            {QStringLiteral("name"), QStringLiteral("Test phone")},
            {QStringLiteral("nonce"), QString::fromLatin1(Nonce.toHex())},
            {QStringLiteral("proof"), QString::fromLatin1(Admission::SessionProof(Secret, Exchange).toHex())}});
}

QByteArray TestDevice(char From) { return QByteArray(Admission::cIdSize, From); }
