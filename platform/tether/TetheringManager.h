// SPDX-License-Identifier: GPL-3.0-or-later
// TTetheringManager: a manager on the LAN adapter. It answers discovery, accepts pairings,
// and, for a client, discovers, pairs with and unpairs from remote managers.
#pragma once

#include "tether/TetherAdmission.h"
#include "tether/TetherTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TLanAdapter;
class TTetheringManagerCore;
class TTetheringAppProfile;

/// Owns the communication thread on which every socket of the manager lives. The manager
/// must outlive its profiles. Blocking calls wait at most Settings.Timeouts.Request.
class TTetheringManager {
public:
  /// Takes a fresh random identity; starts listening at once, as Enabled is on by default.
  explicit TTetheringManager(TTetheringSettings Settings = {});
  ~TTetheringManager();
  TTetheringManager(const TTetheringManager &) = delete;
  TTetheringManager &operator=(const TTetheringManager &) = delete;

  [[nodiscard]] std::string Text() const;
  void SetText(std::string Value);
  /// "Network" is the one adapter there is: with exactly that value the manager listens; with
  /// any other, the empty one included, nothing listens.
  [[nodiscard]] std::string AllowedAdapters() const;
  void SetAllowedAdapters(std::string Value);
  [[nodiscard]] bool Enabled() const;
  /// On: binds the UDP discovery port and the TCP port. Off: closes every socket and session;
  /// peers see a lost connection, this side raises nothing.
  void SetEnabled(bool Value);

  /// This manager's identity for this run, a UUID in text form.
  [[nodiscard]] std::string Identifier() const;
  /// The ports actually bound (useful with port 0); 0 while not listening.
  [[nodiscard]] std::uint16_t DiscoveryPort() const;
  [[nodiscard]] std::uint16_t TcpPort() const;

  /// The profiles of every paired manager, including those that connected to ours. Safe to
  /// read from any thread, the communication thread included.
  [[nodiscard]] TTetheringProfileInfoList RemoteProfiles() const;
  [[nodiscard]] TTetheringManagerInfoList PairedManagers() const;

  /// Probes for managers and raises OnEndManagersDiscovery after Options.Timeout. A discovery
  /// started while one runs replaces it.
  void DiscoverManagers(const TDiscoveryOptions &Options = {});
  /// Opens a session to AManager (Address, TcpPort; an empty ManagerIdentifier accepts any
  /// manager there). True once the remote manager welcomed us. On the communication thread it
  /// only starts the pairing and returns false.
  bool PairManager(const TTetheringManagerInfo &AManager);
  /// Why the last PairManager failed, when the peer said more than "no": it is of another
  /// version, or of one before encrypted sessions.
  [[nodiscard]] TPairingProblem PairingProblem() const;
  /// Tells the remote manager, which raises its OnUnPairManager, and closes the session.
  void UnPairManager(const TTetheringManagerInfo &AManager);

  /// Listener: only devices Gate admits may send resources or unpair; until then their
  /// resources are refused with rsNotAdmitted. Without a gate every peer is admitted.
  void SetAdmissionGate(std::shared_ptr<TAdmissionGate> Gate);
  /// Client: the challenge of a paired listener, waiting for it if need be; nothing when
  /// not paired or it did not come in time.
  std::optional<TBoardChallenge> Challenge(const TTetheringManagerInfo &AManager);
  /// Client: asks a paired listener to admit this device, answers its code or proves the
  /// secret, and waits for the answer.
  TAdmitResult Admit(const TTetheringManagerInfo &AManager, const TAdmitRequest &Request);
  /// Listener: the sessions of devices not admitted (yet), for a list of who is connected.
  [[nodiscard]] TTetheringManagerInfoList WaitingManagers() const;
  /// Listener: the paired managers that may draw: admitted, or any on an open board.
  [[nodiscard]] TTetheringManagerInfoList AdmittedManagers() const;
  /// Listener: ends at once the sessions admitted as DeviceId (by its code or kept secret),
  /// as when the presenter forgets that device: each peer hears an unpair and raises its
  /// OnUnPairManager; no resource of theirs is handled any more; this side raises nothing.
  /// The managers whose sessions ended.
  TTetheringManagerInfoList EndSessionsOf(const QByteArray &DeviceId);
  /// Listener: the device the session of that manager was admitted as (by its code or kept
  /// secret), the same across the device's runs; empty on an open board or without a session.
  [[nodiscard]] QByteArray AdmittedDevice(const std::string &ManagerIdentifier) const;

  /// Events, raised on the thread that created the manager when it runs an event loop.
  std::function<void(TTetheringManager &Sender, const TTetheringManagerInfoList &ARemoteManagers)>
      OnEndManagersDiscovery;
  /// A session with a remote manager is ready, whichever side asked for it.
  std::function<void(TTetheringManager &Sender, const TTetheringManagerInfo &AManagerInfo)> OnPairedManager;
  /// The remote manager unpaired explicitly.
  std::function<void(TTetheringManager &Sender, const TTetheringManagerInfo &AManagerInfo)> OnUnPairManager;
  /// A paired session ended without an unpair: closed, reset, silent too long or malformed.
  std::function<void(TTetheringManager &Sender, const TTetheringManagerInfo &AManagerInfo)> OnLostConnection;
  /// Listener: the admission codes on show changed (the gate's PendingCodes lists them);
  /// ACode is the newest, nothing when none is shown any more (answered, expired, given up).
  std::function<void(TTetheringManager &Sender, const std::optional<TPendingCode> &ACode)> OnAdmissionCode;
  /// Listener: a paired manager was admitted (by code or proof).
  std::function<void(TTetheringManager &Sender, const TTetheringManagerInfo &AManagerInfo)> OnAdmitted;

private:
  friend class TTetheringAppProfile;
  std::unique_ptr<TTetheringManagerCore> fCore;
  std::unique_ptr<TLanAdapter> fAdapter; ///< lives on the core's communication thread
};
