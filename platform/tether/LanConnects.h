// SPDX-License-Identifier: GPL-3.0-or-later
// Profile connections over the LAN: CONNECT and CONNECTED on both sides, with their bounds,
// and dropping a local profile's connections when it goes. Runs on the communication
// thread; internal to the tethering layer.
#pragma once

#include "tether/LanSession.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

class TLanDelivery;
class TLanListener;
class TTetheringManagerCore;

class TLanConnects {
public:
  TLanConnects(TTetheringManagerCore &Core, TLanListener &Listener, const TLanDelivery &Delivery);

  void Connect(const TetherProtocol::TWireId &Local, const TTetheringProfileInfo &Remote, TReply Reply);
  void Requested(TLanSession &Session, const TetherProtocol::TConnect &Request);
  void Answered(TLanSession &Session, const TetherProtocol::TConnected &Answer);
  /// Drops the connections and waits of a profile that is going away.
  void ForgetProfile(const TetherProtocol::TWireId &Local);

private:
  void RaiseAfterConnect(const TetherProtocol::TWireId &Local, const TTetheringProfileInfo &Remote);

  TTetheringManagerCore &fCore;
  TLanListener &fListener;
  const TLanDelivery &fDelivery;
};
