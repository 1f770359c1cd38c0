// SPDX-License-Identifier: GPL-3.0-or-later
// What the web server and the app exchange: its settings, a page's device and the app's
// answer to one action.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

inline constexpr std::uint16_t cWebPort = 47802;
/// The page's protocol: its hello and join name it, and a join of another is told to reload.
inline constexpr int cPageProtocol = 2;

/// Where the server listens and what it bears; tests shorten the times.
struct TWebSettings {
  QHostAddress ListenAddress = QHostAddress::AnyIPv4;
  std::uint16_t Port = cWebPort; ///< 0 picks a free port
  int MaxSessions = 16;          ///< pages connected at once, joined or joining, but for watchers
  int MaxWatchers = 48;          ///< pages joined to watch, besides the MaxSessions
  int MaxPerAddress = 8;         ///< of them from one address
  std::chrono::milliseconds JoinDeadline{5000}; ///< from the socket's opening to its admission
  std::chrono::milliseconds IdleLimit{60000};   ///< no message for this long closes the socket
  std::chrono::milliseconds TokenLife{600000};  ///< a link token lapses after this
  qint64 MaxJoinBytes = 4096;                   ///< any message before admission, any text after
  qint64 MaxActionBytes = 8 * 1024 * 1024;      ///< one action's bytes, as on the LAN link
  /// What a page may leave unread of what the desktop sends it (the board, its edits) before
  /// it is closed: a whole board of the most points, packed, and room for edits after it.
  qint64 MaxUnsentBytes = 24 * 1024 * 1024;
  // The TCP port under the HTTP server: what one connection may cost before and after its
  // request. A request's head and body are held in at most these many bytes.
  qint64 MaxHeadBytes = 8192;                    ///< a request line and its header fields
  qint64 MaxBodyBytes = 8192;                    ///< a request's body (the page sends none)
  std::chrono::milliseconds HeadDeadline{10000}; ///< from the connection's opening to its whole head
  std::chrono::milliseconds HttpIdleLimit{30000}; ///< a kept-alive connection without a request
  std::chrono::milliseconds AcceptRetry{1000};   ///< accepting again after a failed accept
  int MaxConnections = 128;                      ///< TCP connections at once, pages' sockets included
  int MaxConnectionsPerAddress = 24;             ///< of them from one address
  /// The user's certificate and key: the page and its socket over HTTPS; none, plain HTTP.
  std::optional<QSslConfiguration> Tls;
};

/// A joined page: the device it stands for and where it is.
struct TWebDevice {
  QByteArray Id; ///< 16 bytes, the page's own, kept in its storage
  QString Name;
  QString Address;
  bool Watching = false; ///< it only watches: the board takes nothing from it
};

/// The app's word on one action: its status (0 applied, else the refusal's code) and, for a
/// refusal, what the page shows.
struct TWebReply {
  std::uint8_t Status = 0;
  QString Text;
};
