// SPDX-License-Identifier: GPL-3.0-or-later
// Pairing over the LAN: the greeting of both sides, a session replacing an older one of the
// same manager, unpairing, and what ending a session means to the list of paired managers.
// Runs on the communication thread; internal to the tethering layer.
#pragma once

#include "tether/LanSession.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

#include <string>

class TLanListener;
class TTetheringManagerCore;

class TLanPairing {
public:
  TLanPairing(TTetheringManagerCore &Core, TLanListener &Listener);

  /// Client: opens a session to Manager unless one is ready; Reply hears whether it paired.
  void Pair(const TTetheringManagerInfo &Manager, TReply Reply);
  void Unpair(const std::string &ManagerIdentifier);
  /// Client: the TLS handshake is done, the greeting goes out.
  void Connected(TLanSession &Session);
  /// Client: the peer ended the connection in the TLS handshake.
  void HandshakeEnded(TLanSession &Session);
  /// A frame of a session still greeting.
  void Greeting(TLanSession &Session, const TetherProtocol::TFrameView &Frame);
  /// Listener: a shadow was admitted; it takes over from the session it shadowed.
  void TakeOver(TLanSession &Session);
  /// Session closed: unlists its manager unless a newer session has it, raising what its end means.
  void Ended(const TLanSession &Session);

private:
  void Greet(TLanSession &Session, const TetherProtocol::TFrameView &Frame);
  void Welcomed(TLanSession &Session, const TetherProtocol::TFrameView &Frame);
  void Refuse(TLanSession &Session, TetherProtocol::TRefuseReason Reason);
  void BecomeReady(TLanSession &Session, const TetherProtocol::TWireIdentity &Identity);

  TTetheringManagerCore &fCore;
  TLanListener &fListener;
};
