// SPDX-License-Identifier: GPL-3.0-or-later
// TWebServer: serves the drawing page and its WebSocket on one TCP port. A page joins by
// proving it holds the link token of the QR code (once) or, later, the secret both sides
// derived then; neither is ever sent. Only a joined page's actions reach the app, as raw
// bytes, and the app's word goes back to it.
#pragma once

#include "admission/AdmissionGate.h"
#include "web/WebKeys.h"
#include "web/WebTokens.h"
#include "web/WebTypes.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QHttpServer;
class TWebListener;
class TWebSession;

class TWebServer final : public QObject {
  Q_OBJECT

public:
  using TActionHandler = std::function<TWebReply(const QByteArray &Bytes, const TWebDevice &Device)>;
  using TProgressHandler = std::function<void(const QByteArray &Bytes, const TWebDevice &Device)>;
  using TUndoHandler = std::function<TWebReply(const TWebDevice &Device)>;

  explicit TWebServer(TAdmissionGate &Gate, TWebSettings Settings = {}, QObject *Parent = nullptr);
  ~TWebServer() override;

  /// Starts listening; false (with ErrorText) when the port cannot be had.
  bool Listen();
  /// The port listened on, 0 when not listening.
  [[nodiscard]] std::uint16_t Port() const { return fPort; }
  [[nodiscard]] QString ErrorText() const { return fError; }
  /// Whether the page is served over HTTPS (with the user's certificate).
  [[nodiscard]] bool Secure() const { return fSettings.Tls.has_value(); }

  /// Called on the server's thread for every action of a joined page, in order.
  void SetActionHandler(TActionHandler Handler) { fHandler = std::move(Handler); }
  /// Called for every stroke-in-progress message of a joined page, with its bytes; it is
  /// not numbered and not answered.
  void SetProgressHandler(TProgressHandler Handler) { fProgressHandler = std::move(Handler); }
  /// Called, in the same order, when a joined page takes back its own last stroke.
  void SetUndoHandler(TUndoHandler Handler) { fUndoHandler = std::move(Handler); }
  /// What pages are told: the desktop's name and its surface's size.
  void SetDesktopName(const QString &Name);
  void SetSurface(QSize Size);

  /// A fresh link token (the previous one lapses), valid for the settings' token life.
  QString IssueToken();
  void RevokeToken();
  /// The token in force, if any.
  [[nodiscard]] std::optional<QString> Token() const { return fTokens.Current(); }
  /// The watch link's token: a page that joins with it watches; it admits any number of
  /// devices until revoked or lapsed. RevokeToken revokes it too.
  QString IssueWatchToken();
  [[nodiscard]] std::optional<QString> WatchToken() const { return fWatchTokens.Current(); }

  /// Queues a binary message to the page joined as DeviceId, if any.
  void SendTo(const QByteArray &DeviceId, const QByteArray &Message);

  /// The pages joined now.
  [[nodiscard]] std::vector<TWebDevice> Joined() const;
  /// Ends at once the pages joined as DeviceId, as when the presenter forgets that device:
  /// each hears "refused" with reason "forgotten", and nothing more of it is taken. False when
  /// no page of it was joined.
  bool EndSessionsOf(const QByteArray &DeviceId);
  /// TCP connections to the port now: page requests, pages' sockets, and those not yet heard.
  [[nodiscard]] int ConnectionCount() const;
  /// Pages connected now, joined or not.
  [[nodiscard]] int SessionCount() const { return static_cast<int>(fSessions.size()); }

signals:
  /// The token in force changed: a new one, or none (used, revoked).
  void TokenChanged();
  /// A page joined or left.
  void SessionsChanged();
  /// A page joined as DeviceId, a reload's new page included; SessionsChanged follows.
  void PageJoined(const QByteArray &DeviceId);

private:
  void NewConnection();
  void SessionText(TWebSession *Session, const QJsonObject &Message);
  void SessionJoin(TWebSession *Session, const QJsonObject &Message);
  void SessionAction(TWebSession *Session, const QByteArray &Bytes, std::uint32_t Sequence);
  void SessionUndoStroke(TWebSession *Session, std::uint32_t Sequence);
  void Answer(TWebSession *Session, std::uint32_t Sequence, const TWebReply &Reply);
  void SessionClosed(TWebSession *Session);
  void Admit(TWebSession *Session, TWebDevice Device, const WebKeys::TSessionKeys &Keys);
  [[nodiscard]] QJsonObject SurfaceMessage() const;

  TAdmissionGate &fGate;
  const TWebSettings fSettings;
  std::unique_ptr<QHttpServer> fHttp;
  TWebListener *fListener = nullptr; // a child of fHttp
  TWebTokens fTokens;
  TWebTokens fWatchTokens;
  TActionHandler fHandler;
  TProgressHandler fProgressHandler;
  TUndoHandler fUndoHandler;
  QString fName;
  QSize fSurface{640, 431};
  std::uint16_t fPort = 0;
  QString fError;
  std::vector<std::unique_ptr<TWebSession>> fSessions;
  /// The desktop's half of a joining page's handshake.
  struct TDesktopHalf {
    QByteArray Nonce;
    WebKeys::TKeyPair Key;
  };
  std::map<TWebSession *, TDesktopHalf> fHalves;
  std::map<QByteArray, std::uint32_t> fLastHandled; // per device, for resends after a drop
};
