// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP listener and the sessions of a manager: accepting, the places sessions compete for
// (admitted ones, and a pool of their own for those not admitted yet), and closed sessions
// until the loop comes back. Runs on the communication thread; internal to the layer.
#pragma once

#include "tether/LanSession.h"
#include "tether/LanTls.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class TTetheringManagerCore;

class TLanListener {
public:
  /// The places sessions compete for: admitted ones never give theirs to the others.
  enum class TPool { plAdmitted, plUnadmitted };

  TLanListener(TTetheringManagerCore &Core, TLanSession::TOwner &Owner);
  ~TLanListener();
  TLanListener(const TLanListener &) = delete;
  TLanListener &operator=(const TLanListener &) = delete;

  /// Listens on the address and port of the settings; the port bound, 0 when it cannot.
  std::uint16_t Listen();
  /// Closes every session without raising local events, and the listening socket.
  void Stop();
  /// Deletes the closed sessions at once: the last call before the thread ends.
  void DropClosed();

  /// A new outgoing session, kept with the others.
  TLanSession &AddOutgoing();
  /// Moves a closed session out of the list; it is deleted on the next turn of the loop,
  /// outside its own signals.
  void Remove(TLanSession &Session);

  [[nodiscard]] const std::vector<std::unique_ptr<TLanSession>> &Sessions() const { return fSessions; }
  /// The listed session of a remote manager, if any.
  [[nodiscard]] TLanSession *SessionOf(const std::string &ManagerIdentifier) const;
  [[nodiscard]] TLanSession *SessionBySerial(std::uint64_t Serial) const;

  /// Makes room in Pool for a session from Source (Except, when it is already in the list);
  /// false when it must be turned away.
  bool MakeRoomFor(const QString &Source, TPool Pool, const TLanSession *Except);

private:
  void Accept();
  [[nodiscard]] bool InPool(const TLanSession &Session, TPool Pool) const;

  TTetheringManagerCore &fCore;
  TLanSession::TOwner &fOwner;
  const TLanTls fTls; ///< outlives the sessions, which refer to it
  std::unique_ptr<QTcpServer> fServer;
  std::vector<std::unique_ptr<TLanSession>> fSessions;
  std::vector<std::unique_ptr<TLanSession>> fGraveyard;
  std::uint64_t fLastSerial = 0;
};
