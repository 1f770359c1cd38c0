// SPDX-License-Identifier: GPL-3.0-or-later
// TWebSession: one page's WebSocket. It bounds what the page may send (message sizes, the
// join deadline, the idle limit) and passes the rest to the server as messages. Once the
// page has joined, every message either way passes its seal here, and only here: one that
// does not open closes the socket.
#pragma once

#include "web/WebKeys.h"
#include "web/WebSeal.h"
#include "web/WebTypes.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <memory>
#include <optional>

class TWebSession final : public QObject {
  Q_OBJECT

public:
  TWebSession(std::unique_ptr<QWebSocket> Socket, const TWebSettings &Settings, QObject *Parent = nullptr);
  ~TWebSession() override;

  [[nodiscard]] QString Address() const;
  [[nodiscard]] bool Joined() const { return fJoined; }
  /// Closed or refused: nothing more is read from it; the server drops it on the next turn.
  [[nodiscard]] bool Ended() const { return fClosed; }
  [[nodiscard]] const TWebDevice &Device() const { return fDevice; }
  [[nodiscard]] std::uint32_t Sequence() const { return fSequence; }

  /// The page is admitted as Device: actions are taken from now on, numbered on from
  /// LastHandled, the last one of this device the app handled, and every message both ways
  /// is sealed with Keys.
  void Join(TWebDevice Device, std::uint32_t LastHandled, const WebKeys::TSessionKeys &Keys);
  void Send(const QJsonObject &Message);
  /// Queues a binary message (the board as the desktop shows it). A page that has left more
  /// than the settings' MaxUnsentBytes unread is closed: it is not kept up with at any cost.
  void SendBinary(const QByteArray &Message);
  /// Tells the page why, then closes.
  void Refuse(const QString &Reason, const QString &Words);
  void Close();

signals:
  void Text(TWebSession *Session, const QJsonObject &Message);
  /// One action's bytes, numbered from 1 on within the device's run.
  void Action(TWebSession *Session, const QByteArray &Bytes, std::uint32_t Sequence);
  /// The page asks to take back its own last stroke; numbered with its actions, so a resend
  /// after a drop never undoes twice.
  void UndoStroke(TWebSession *Session, std::uint32_t Sequence);
  void Closed(TWebSession *Session);

private:
  void TextReceived(const QString &Message);
  void BinaryReceived(const QByteArray &Message);
  void TakeText(const QString &Message);
  void TakeBytes(const QByteArray &Message);
  /// Closes without a word: what came cannot be trusted, or answered in a way the page reads.
  void Drop(const QString &Reason);

  std::unique_ptr<QWebSocket> fSocket;
  const TWebSettings fSettings;
  QTimer fJoinTimer;
  QTimer fIdleTimer;
  bool fJoined = false;
  bool fClosed = false;
  TWebDevice fDevice;
  std::optional<TWebSeal> fSeal; // from the join on
  std::uint32_t fSequence = 0; // of the last action taken
};
