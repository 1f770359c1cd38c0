// SPDX-License-Identifier: GPL-3.0-or-later
// The LAN adapter of a manager: starts and stops its parts (discovery, the listener and its
// sessions, pairing, admission, profile connections, delivery), carries the manager's calls
// to them, and hands each frame of a session to the part it is for. Every member runs on
// the communication thread; internal to the layer.
#pragma once

#include "tether/LanAdmission.h"
#include "tether/LanConnects.h"
#include "tether/LanDelivery.h"
#include "tether/LanDiscovery.h"
#include "tether/LanListener.h"
#include "tether/LanPairing.h"
#include "tether/LanSession.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <string>

class TTetheringManagerCore;

class TLanAdapter final : public QObject, private TLanSession::TOwner {
public:
  explicit TLanAdapter(TTetheringManagerCore &Core);
  ~TLanAdapter() override;

  /// Binds what Enabled and AllowedAdapters ask for.
  void Start();
  /// Closes every session and socket without raising local events.
  void Stop();
  /// Stop, and deletes the closed sessions at once: the last call before the thread ends.
  void Shutdown();

  void Discover(const TDiscoveryOptions &Options) { fDiscovery.Discover(Options); }
  void Pair(const TTetheringManagerInfo &Manager, TReply Reply) { fPairing.Pair(Manager, std::move(Reply)); }
  void Unpair(const std::string &ManagerIdentifier) { fPairing.Unpair(ManagerIdentifier); }
  void Connect(const TetherProtocol::TWireId &Local, const TTetheringProfileInfo &Remote, TReply Reply) {
    fConnects.Connect(Local, Remote, std::move(Reply));
  }
  /// Queues the resource and returns the sequence it went under; 0 when its profiles are not
  /// connected (Reply is then untouched).
  std::uint32_t Send(const TOutgoingResource &Resource, TSendReply Reply) {
    return fDelivery.Send(Resource, std::move(Reply));
  }
  /// Client side of admission.
  void Challenge(const std::string &ManagerIdentifier, TChallengeReply Reply) {
    fAdmission.Challenge(ManagerIdentifier, std::move(Reply));
  }
  void Admit(const std::string &ManagerIdentifier, const TAdmitRequest &Request, TAdmitReply Reply) {
    fAdmission.Admit(ManagerIdentifier, Request, std::move(Reply));
  }
  /// Listener: paired managers whose sessions may change nothing yet.
  [[nodiscard]] TTetheringManagerInfoList WaitingManagers() const { return fAdmission.WaitingManagers(); }
  /// Listener: paired managers whose sessions may change things.
  [[nodiscard]] TTetheringManagerInfoList AdmittedManagers() const { return fAdmission.AdmittedManagers(); }
  /// Listener: ends the sessions that proved to be DeviceId, which was forgotten.
  TTetheringManagerInfoList EndSessionsOf(const QByteArray &DeviceId) { return fAdmission.EndSessionsOf(DeviceId); }
  /// Listener: the device that manager's session proved to be, or empty.
  [[nodiscard]] QByteArray DeviceOf(const std::string &ManagerIdentifier) const { return fAdmission.DeviceOf(ManagerIdentifier); }
  /// Drops the connections and waits of a profile that is going away.
  void ForgetProfile(const TetherProtocol::TWireId &Local) { fConnects.ForgetProfile(Local); }

private:
  void SessionConnected(TLanSession &Session) override;
  void SessionHandshakeEnded(TLanSession &Session) override;
  void SessionFrame(TLanSession &Session, const TetherProtocol::TFrameView &Frame) override;
  void SessionClosed(TLanSession &Session) override;
  [[nodiscard]] bool BoardOpen() const override;

  TTetheringManagerCore &fCore;
  TLanDiscovery fDiscovery;
  TLanListener fListener;
  TLanPairing fPairing;
  TLanAdmission fAdmission;
  TLanDelivery fDelivery;
  TLanConnects fConnects;
};
