// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: an event loop, bounded waits, and a peer (a manager with one profile) that
// records what its events report, as the tests of the tethering layer share them.
#pragma once

#include "tether/Protocol.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include "OwnThread.h"

#include <QString>
#include <QThread>

class QSslSocket;
class QTcpSocket;

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// Every wait of the tests gives up after this long.
inline constexpr std::chrono::milliseconds cWait{3000};

/// Creates the process's QCoreApplication once.
void EnsureApplication();
/// Pumps the event loop until Done holds or cWait passed; returns Done().
bool WaitFor(const std::function<bool()> &Done, std::chrono::milliseconds Limit = cWait);
[[nodiscard]] bool OnMainThread();

/// A parameterised test's name from its case's Name, spaces made underscores.
template <typename TInfo> std::string CaseName(const TInfo &Info) {
  std::string Name = Info.param.Name;
  for (auto &Char : Name)
    if (Char == ' ')
      Char = '_';
  return Name;
}

/// Reads frames off a raw socket, keeping what is not framed yet in Buffer, until one of
/// Type arrives (the body of it) or the wait ends (none); frames of other types are skipped.
[[nodiscard]] std::optional<TetherProtocol::TBytes> NextFrameOf(QIODevice &Socket, TetherProtocol::TBytes &Buffer,
                                                              TetherProtocol::TFrameType Type);

/// Makes Socket a hand-written peer's TLS client (TLS 1.3, a certificate of its own made once
/// per process, the listener's unchecked), binds it to From, connects it to Port on loopback
/// and waits for the handshake; false when the connection or the handshake failed.
bool ConnectTls(QSslSocket &Socket, std::uint16_t Port, const QString &From = QStringLiteral("127.0.0.1"));

/// Loopback, ephemeral ports, short deadlines so the robustness cases run quickly.
[[nodiscard]] TTetheringSettings TestSettings();

struct TReceived {
  std::string Hint;
  TResourceType Type = TResourceType::rtStream;
  std::string Bytes;
  bool OnOwner = false; ///< raised on the thread that created the receiving peer
};

/// How many received items carry Hint.
[[nodiscard]] std::size_t CountHint(const std::vector<TReceived> &Items, const std::string &Hint);

/// A manager with one profile that records its events.
class TPeer {
public:
  explicit TPeer(const std::string &Group = "Tolvane", TTetheringSettings Settings = TestSettings());

  /// Discovers by unicast to Other (no broadcast), pairs with it and connects to its
  /// profile; true when every step succeeded.
  bool PairAndConnect(TPeer &Other);
  /// Probes Targets once and collects the replies for Listen.
  [[nodiscard]] std::optional<TTetheringManagerInfoList>
  Discover(const std::vector<const TPeer *> &Targets, std::chrono::milliseconds Listen = std::chrono::milliseconds(300));
  /// Blocks like a client: sends N numbered "SceneUpdate" streams, true when all were acked.
  bool SendUpdates(const TTetheringProfileInfo &To, int Count, int First = 0);
  [[nodiscard]] std::vector<TReceived> Received() const;
  [[nodiscard]] TTetheringProfileInfo FirstRemote() const { return Manager.RemoteProfiles().at(0); }

  TTetheringManager Manager;
  TTetheringAppProfile Profile;
  std::atomic<int> AfterConnects{0};
  std::atomic<int> AfterConnectsOnOwner{0};
  std::atomic<int> UnPairs{0};
  std::atomic<int> UnPairsOffOwner{0};
  std::atomic<int> Lost{0};
  std::optional<TTetheringManagerInfoList> Discovered;
  /// How long each resource handler takes, as a busy main thread would.
  std::atomic<std::chrono::milliseconds> HandlerDelay{std::chrono::milliseconds(0)};
  /// Refuses every resource under this hint with the status given.
  std::atomic<TResourceStatus> RefuseWith{TResourceStatus::rsApplied};

  /// Whether the caller runs on the thread that created this peer.
  [[nodiscard]] bool OnOwner() const { return QThread::currentThread() == fOwner; }

private:
  QThread *const fOwner = QThread::currentThread();
  mutable std::mutex fMutex;
  std::vector<TReceived> fReceived;
};

/// A desktop as the program sets it up: after-connect sends its name to the profile that
/// connected, from inside the handler on the communication thread.
class TDesktop : public TPeer {
public:
  explicit TDesktop(TTetheringSettings Settings = TestSettings());
  std::atomic<int> NameSendsQueued{0};
  std::atomic<int> ProfilesSeenEmpty{0};
};

/// A desktop on a thread of its own, as in the program, where its handlers never share a
/// thread with a client blocked in a send.
class TDesktopThread : public TOnOwnThread<TDesktop> {
public:
  explicit TDesktopThread(const TTetheringSettings &Settings = TestSettings());
};
