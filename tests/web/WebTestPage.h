// SPDX-License-Identifier: GPL-3.0-or-later
// TWebTestPage: a drawing page's socket as the tests drive it, over real loopback
// WebSockets: it hears the desktop's messages and joins and seals as the page does.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QWebSocket>

#include "web/WebKeys.h"
#include "web/WebSeal.h"
#include "web/WebTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

class TWebTestPage {
public:
  enum class TScheme { wsPlain, wsTls };
  /// Opens ws://127.0.0.1:Port/socket with the page's origin (or Origin); wss:// with TLS,
  /// trusting whatever certificate the desktop shows.
  explicit TWebTestPage(std::uint16_t Port, QString Origin = {}, TScheme Scheme = TScheme::wsPlain);

  /// Waits (bounded) for the socket to open and the desktop's hello.
  bool WaitHello();
  /// The first message of this type heard, waiting for it (bounded); empty if none came.
  QJsonObject WaitFor(const QString &Type);
  bool WaitClosed();
  [[nodiscard]] bool Closed() const { return fClosed; }
  [[nodiscard]] const std::vector<QJsonObject> &Heard() const { return fHeard; }
  [[nodiscard]] const QJsonObject &Hello() const { return fHello; }
  /// Every message that went in clear, either way, as a reader of the network has it.
  [[nodiscard]] const std::vector<QByteArray> &InClear() const { return fClear; }
  /// The binary messages heard: the board as the desktop tells it.
  [[nodiscard]] const std::vector<QByteArray> &Views() const { return fViews; }
  /// Waits (bounded) until Count binary messages were heard.
  bool WaitViews(std::size_t Count);

  /// Sealed once the page has sent its join, plain before.
  void SendJson(const QJsonObject &Message);
  void SendText(const QString &Text);
  void SendBytes(const QByteArray &Bytes);
  /// Bytes as the page would seal them next, counted as sent but not sent.
  [[nodiscard]] QByteArray Sealed(const QByteArray &Bytes);
  /// Proves Token over this session's handshake, as the page does (on the open board too, where
  /// no secret comes of it).
  void JoinWithToken(const QByteArray &Device, const QString &Token);
  /// Proves Secret over this session's handshake, as the page does.
  void JoinWithSecret(const QByteArray &Device, const QByteArray &Secret);
  /// The secret a join with the token derived, as the desktop derives it.
  [[nodiscard]] const QByteArray &Secret() const { return fSecret; }
  /// The join this page would send proving Secret, with its handshake's half.
  [[nodiscard]] QJsonObject SecretJoin(const QByteArray &Device, const QByteArray &Secret);

  QWebSocket Socket;

private:
  [[nodiscard]] WebKeys::THandshake Handshake(const QByteArray &Device) const;
  void Heard(const QByteArray &Text);

  WebKeys::TKeyPair fKey = WebKeys::NewKeyPair();
  QByteArray fNonce;
  QByteArray fSecret;
  std::optional<TWebSeal> fSeal;
  std::vector<QJsonObject> fHeard;
  std::vector<QByteArray> fClear;
  std::vector<QByteArray> fViews;
  QJsonObject fHello;
  bool fClosed = false;
};

/// A device id for a test: 16 bytes, all From.
[[nodiscard]] QByteArray TestDevice(char From);
