// SPDX-License-Identifier: GPL-3.0-or-later
// TWebTestPage: a drawing page's socket as the tests drive it, over real loopback
// WebSockets: it hears the desktop's messages and joins as the page does.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QWebSocket>

#include <cstdint>
#include <vector>

class TWebTestPage {
public:
  /// Opens ws://127.0.0.1:Port/socket with the page's origin (or Origin).
  explicit TWebTestPage(std::uint16_t Port, QString Origin = {});

  /// Waits (bounded) for the socket to open and the desktop's hello.
  bool WaitHello();
  /// The first message of this type heard, waiting for it (bounded); empty if none came.
  QJsonObject WaitFor(const QString &Type);
  bool WaitClosed();
  [[nodiscard]] bool Closed() const { return fClosed; }
  [[nodiscard]] const std::vector<QJsonObject> &Heard() const { return fHeard; }
  [[nodiscard]] const QJsonObject &Hello() const { return fHello; }
  /// The binary messages heard: the board as the desktop tells it.
  [[nodiscard]] const std::vector<QByteArray> &Views() const { return fViews; }
  /// Waits (bounded) until Count binary messages were heard.
  bool WaitViews(std::size_t Count);

  void SendJson(const QJsonObject &Message);
  void SendBytes(const QByteArray &Bytes);
  void JoinWithToken(const QByteArray &Device, const QString &Token);
  /// Joins with the proof of Secret over the hello's nonce, as the page computes it.
  void JoinWithSecret(const QByteArray &Device, const QByteArray &Secret);

  QWebSocket Socket;

private:
  std::vector<QJsonObject> fHeard;
  std::vector<QByteArray> fViews;
  QJsonObject fHello;
  bool fClosed = false;
};

/// A device id for a test: 16 bytes, all From.
[[nodiscard]] QByteArray TestDevice(char From);
