// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process stand-in for the desktop on loopback: a manager and a "Tolvane" profile
// that announces a name and decodes every "SceneUpdate" it receives. It runs on a thread of
// its own, as the program's handlers never share a thread with the client under test.
#pragma once

#include "EventWait.h"
#include "admission/AdmissionGate.h"
#include "admission/DeviceStore.h"
#include "scene/uScene.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include "tether/JobQueue.h"
#include "tether/TlsThread.h"

#include <QThread>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TTestDesktop {
public:
  explicit TTestDesktop(std::string Name);
  ~TTestDesktop();
  TTestDesktop(const TTestDesktop &) = delete;
  TTestDesktop &operator=(const TTestDesktop &) = delete;

  [[nodiscard]] std::uint16_t DiscoveryPort() const;
  [[nodiscard]] std::uint16_t TcpPort() const;
  /// Discovery of this desktop alone: unicast to its loopback port, no broadcast.
  [[nodiscard]] TDiscoveryOptions Discovery() const;

  /// After-connect events so far; they are raised on the communication thread.
  [[nodiscard]] int ConnectCount() const { return fConnects.load(); }
  /// Decoded "SceneUpdate" actions it kept, in order.
  [[nodiscard]] std::vector<TSceneAction> Received() const;
  void ClearReceived();
  /// Keeps at most Count actions; the next ones are refused as a full drawing is.
  void KeepAtMost(std::size_t Count) { fRoom = Count; }
  /// Once it kept Count actions, drops every connection from inside the handler of the last
  /// one, so its acknowledgement is lost although the action was applied. Its ports and
  /// identity stay, so a client can come back.
  void DropConnectionsAt(std::size_t Count) { fDropAt = Count; }
  /// Stops listening, as a desktop not started yet, or listens again on the same ports.
  void SetListening(bool Listening);
  /// Announces no name on connection, as an old or busy desktop might not.
  void KeepNameToItself() { fAnnounce = false; }
  /// Admits only devices that answer Code (kept in memory only), as the desktop does; with
  /// an empty Code, a fresh one for each attempt, as the desktop shows by default.
  void RequireCode(const QString &Code);
  /// Forgets every device admitted, as the presenter does in the desktop's window.
  void ForgetDevices() { fStore->ForgetAll(); }
  /// The code on show, once RequireCode was called and a device asked.
  [[nodiscard]] std::optional<QString> CodeShown() const;

  std::atomic<int> Unpairs{0};

private:
  struct TParts;
  void RunOnOwnThread(const std::function<void()> &Job);
  std::string fName;
  std::atomic<int> fConnects{0};
  std::atomic<std::size_t> fRoom{static_cast<std::size_t>(-1)};
  std::atomic<std::size_t> fDropAt{0};
  std::atomic<bool> fAnnounce{true};
  mutable std::mutex fMutex;
  std::vector<TSceneAction> fReceived;
  TTlsThread fThread;
  std::unique_ptr<TJobQueue> fAnchor;
  std::unique_ptr<TParts> fParts;
  std::unique_ptr<TDeviceStore> fStore;
  std::shared_ptr<TAdmissionGate> fGate;
};

/// A loopback UDP port that takes probes and answers none: to its client, the discovery of a
/// desktop whose replies a flood starves.
class TDeafDiscovery {
public:
  TDeafDiscovery();
  [[nodiscard]] std::uint16_t Port() const { return fSocket.localPort(); }
  /// A probe came (none is ever read).
  [[nodiscard]] bool Probed() const { return fSocket.hasPendingDatagrams(); }

private:
  QUdpSocket fSocket;
};

/// A loopback TCP port nothing listens on (it was free a moment ago).
[[nodiscard]] std::uint16_t UnusedTcpPort();
