// SPDX-License-Identifier: GPL-3.0-or-later
// The web benchmarks' baseline: a plain WebSocket server on loopback that sends every binary
// message straight back, for the browser's round trip beside the page's.
#pragma once

#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

class TWebEcho {
public:
  TWebEcho() {
    fServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&fServer, &QWebSocketServer::newConnection, [this] {
      fSockets.emplace_back(fServer.nextPendingConnection());
      QWebSocket *Socket = fSockets.back().get();
      QObject::connect(Socket, &QWebSocket::binaryMessageReceived, Socket,
                       [Socket](const QByteArray &Bytes) { Socket->sendBinaryMessage(Bytes); });
    });
  }
  [[nodiscard]] quint16 Port() const { return fServer.serverPort(); }

private:
  QWebSocketServer fServer{QStringLiteral("echo"), QWebSocketServer::NonSecureMode};
  std::vector<std::unique_ptr<QWebSocket>> fSockets;
};
