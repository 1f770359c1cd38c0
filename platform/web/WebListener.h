// SPDX-License-Identifier: GPL-3.0-or-later
// TWebListener: the page's TCP port, under the HTTP server. It bounds what a connection may
// cost before Qt's HTTP parser sees a byte of it: the request head's size and deadline, the
// body's size, the connections in all and from one address, and how long a connection may
// sit idle; and it resumes accepting by itself when accepting failed (out of files).
#pragma once

#include "web/WebTypes.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <vector>

class TWebConnection;

class TWebListener final : public QTcpServer {
  Q_OBJECT

public:
  explicit TWebListener(const TWebSettings &Settings, QObject *Parent = nullptr);
  ~TWebListener() override;

  /// The connection from Address:Port became a page's WebSocket: from now on its session's
  /// own limits and deadlines apply, and its reads may hold one whole action.
  void Upgraded(const QHostAddress &Address, quint16 Port);
  /// Connections open now, in every phase (a page's socket included).
  [[nodiscard]] int ConnectionCount() const;

protected:
  void incomingConnection(qintptr Descriptor) override;

private:
  friend class TWebConnection;
  void Ready(TWebConnection *Connection); ///< its head is in and acceptable: over to the HTTP server
  void Forget();                          ///< drops the entries of connections that are gone

  const TWebSettings fSettings;
  std::vector<QPointer<TWebConnection>> fConnections; // each lives as a child of its socket
  QTimer fResume; // accepting again after a failed accept
};
