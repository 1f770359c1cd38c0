// SPDX-License-Identifier: GPL-3.0-or-later
// The state a manager shares between the threads that call it and its communication thread,
// behind its own lock, and the plumbing between them. Knows nothing of the LAN side that
// runs on that thread. Internal to the tethering layer.
#pragma once

#include "admission/AdmissionGate.h"
#include "tether/JobQueue.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"
#include "tether/TlsThread.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TTetheringAppProfile;
class TTetheringManager;

/// A local profile as the communication thread sees it. The pointers are not owned: a
/// profile leaves the registry on the communication thread before it is destroyed.
struct TLocalProfile {
  TetherProtocol::TWireId Id{};
  std::string Text;
  std::string Group;
  TTetheringAppProfile *Profile = nullptr;
  TJobQueue *Context = nullptr;
};

/// A connection between profiles: (local, remote).
using TProfilePair = std::pair<TetherProtocol::TWireId, TetherProtocol::TWireId>;

[[nodiscard]] std::string IdToText(const TetherProtocol::TWireId &Id);
/// The id a UUID text stands for; all zero when it is not one.
[[nodiscard]] TetherProtocol::TWireId IdFromText(const std::string &Text);
[[nodiscard]] TetherProtocol::TWireId RandomId();
[[nodiscard]] TTetheringProfileInfo ToProfileInfo(const TetherProtocol::TWireId &Manager,
                                                  const TetherProtocol::TWireProfile &Profile);

/// Runs an event handler, reporting what it throws on one line of standard error so that a
/// remote peer can never take the program down through it. False when it threw.
bool CallHandler(const char *Event, const std::function<void()> &Handler);

class TTetheringManagerCore {
public:
  TTetheringManagerCore(TTetheringManager &Owner, TTetheringSettings Settings);
  ~TTetheringManagerCore();
  TTetheringManagerCore(const TTetheringManagerCore &) = delete;
  TTetheringManagerCore &operator=(const TTetheringManagerCore &) = delete;

  TTetheringManager &Owner;
  const TTetheringSettings Settings;
  const TetherProtocol::TWireId ManagerId;

  // --- threads ---
  [[nodiscard]] bool OnCommThread() const { return QThread::currentThread() == &fThread; }
  /// Queues Job on the communication thread.
  void Post(std::function<void()> Job);
  /// Runs Job on the communication thread and waits for it (directly when already there).
  void Run(const std::function<void()> &Job);
  /// Queues Job on Context's thread; dropped if Context dies first.
  static void Synchronise(TJobQueue *Context, std::function<void()> Job);
  /// Raises a manager event on the manager's thread.
  void RaiseManagerEvent(const char *Event, std::function<void(TTetheringManager &)> Handler);
  [[nodiscard]] QThread *ManagerThread() const { return fContext->thread(); }
  /// Moves Object, which has no parent, to the communication thread.
  void Adopt(QObject &Object) { Object.moveToThread(&fThread); }
  /// Ends the communication thread; jobs still queued never run. Once only, after the
  /// objects it adopted let go of their sockets on it.
  void StopThread();

  // --- shared state; each call locks ---
  [[nodiscard]] std::string Text() const;
  void SetText(std::string Value);
  [[nodiscard]] std::string AllowedAdapters() const;
  /// False when it already was Value.
  bool SetAllowedAdapters(std::string Value);
  [[nodiscard]] bool Enabled() const;
  /// False when it already was Value.
  bool SetEnabled(bool Value);
  /// Whether Enabled and AllowedAdapters ask for the LAN sockets.
  [[nodiscard]] bool WantsNetwork() const;
  [[nodiscard]] std::uint16_t BoundDiscoveryPort() const;
  [[nodiscard]] std::uint16_t BoundTcpPort() const;
  [[nodiscard]] TTetheringProfileInfoList RemoteProfiles() const;
  [[nodiscard]] TTetheringManagerInfoList Paired() const;
  void SetGate(std::shared_ptr<TAdmissionGate> Gate);
  [[nodiscard]] std::shared_ptr<TAdmissionGate> Gate() const;
  /// Without a gate every peer may draw; with one, any peer while its board is open.
  [[nodiscard]] bool BoardOpen() const;
  [[nodiscard]] TetherProtocol::TWireIdentity Identity() const;
  [[nodiscard]] std::optional<TLocalProfile> FindProfile(const TetherProtocol::TWireId &Id) const;
  void AddProfile(TLocalProfile Profile);
  void UpdateProfile(const TetherProtocol::TWireId &Id, const std::function<void(TLocalProfile &)> &Change);
  void RemoveProfile(const TetherProtocol::TWireId &Id);

  void AddPaired(const TTetheringManagerInfo &Manager);
  /// Why the last pairing failed, where it says more than "no"; reset as a pairing starts.
  void SetPairingProblem(TPairingProblem Problem);
  [[nodiscard]] TPairingProblem PairingProblem() const;
  void RemovePaired(const std::string &ManagerIdentifier);
  void AddRemoteProfile(const TTetheringProfileInfo &Profile);
  void SetBoundPorts(std::uint16_t Discovery, std::uint16_t Tcp);
  /// What a peer's CONNECTED said it had handled of ours, per (local, remote) profile pair.
  void SetPeerHandled(const TProfilePair &Pair, std::uint32_t Sequence);
  [[nodiscard]] std::uint32_t PeerHandled(const TProfilePair &Pair) const;

private:
  mutable std::mutex fMutex; ///< guards the fields below
  std::string fText;
  std::string fAllowedAdapters = "Network";
  bool fEnabled = true;
  std::vector<TLocalProfile> fProfiles;
  TTetheringManagerInfoList fPaired;
  TPairingProblem fPairingProblem = TPairingProblem::ppNone;
  TTetheringProfileInfoList fRemoteProfiles;
  std::uint16_t fBoundDiscoveryPort = 0;
  std::uint16_t fBoundTcpPort = 0;
  std::map<TProfilePair, std::uint32_t> fPeersHandled;
  /// Who may draw here; none: everyone (a client manager, or a listener in tests).
  std::shared_ptr<TAdmissionGate> fGate;

  TTlsThread fThread;
  std::unique_ptr<TJobQueue> fContext;  ///< on the thread that created the manager
  std::unique_ptr<TJobQueue> fCommJobs; ///< on the communication thread
};
