// SPDX-License-Identifier: GPL-3.0-or-later
// One TCP session with a remote manager, as a state machine: greeting, ready, closed. It
// frames the bytes, keeps the deadlines and the keepalive, and hands whole frames to its
// adapter. Lives on the communication thread; internal to the tethering layer.
#pragma once

#include "tether/Protocol.h"
#include "tether/TetherAdmission.h"
#include "tether/TetherTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <future>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class TLanAdapter;

using TReply = std::shared_ptr<std::promise<bool>>;
using TSendReply = std::shared_ptr<std::promise<TSendResult>>;

using TChallengeReply = std::shared_ptr<std::promise<std::optional<TBoardChallenge>>>;
using TAdmitReply = std::shared_ptr<std::promise<TAdmitResult>>;

/// Settles a waiting caller, if there is one.
void Settle(const TReply &Reply, bool Value);
void Settle(const TSendReply &Reply, TSendResult Value);
template <typename T> void SettleWith(const std::shared_ptr<std::promise<T>> &Reply, T Value) {
  if (Reply)
    Reply->set_value(std::move(Value));
}

/// A client's admission request on its way, with what it needs to read the answer.
struct TPendingAdmit {
  TAdmitRequest Request;
  TAdmitReply Reply;
  QByteArray Secret; ///< the secret a right code yields, kept for the answer
  bool Sent = false;
};

class TLanSession final : public QObject {
public:
  enum class TState { ssGreeting, ssReady, ssClosed };
  /// Why a session ended, which decides the event this side raises.
  enum class TEnd { seLost, seUnpairedByPeer, seUnpairedHere, seStopped };
  using TConnection = std::pair<TetherProtocol::TWireId, TetherProtocol::TWireId>; ///< (local, remote)

  /// Incoming sessions come with a connected socket; outgoing ones call ConnectTo next.
  TLanSession(TLanAdapter &Adapter, std::unique_ptr<QTcpSocket> Socket, bool Outgoing,
              const TTetheringTimeouts &Timeouts, std::uint64_t Serial);
  ~TLanSession() override;

  void ConnectTo(const QString &Address, std::uint16_t Port);
  void Write(const TetherProtocol::TBytes &Frame);
  void Write(const TetherProtocol::TBytes &Head, const QByteArray &Value);
  /// Ends the session once; the adapter hears of it through SessionClosed.
  void Close(TEnd End);
  /// Sends everything queued, then closes (used after ftUnpair and ftRefuse).
  void CloseAfterWriting(TEnd End);
  void SetReady(TTetheringManagerInfo Peer);

  [[nodiscard]] TState State() const { return fState; }
  [[nodiscard]] TEnd End() const { return fEnd; }
  [[nodiscard]] bool Outgoing() const { return fOutgoing; }
  [[nodiscard]] const TTetheringManagerInfo &Peer() const { return fPeer; }
  [[nodiscard]] QString PeerAddress() const;
  /// Unique for the life of the adapter: posted work finds its session by it, or not.
  [[nodiscard]] std::uint64_t Serial() const { return fSerial; }
  /// Milliseconds since the last frame that was more than a keepalive, or since the start.
  [[nodiscard]] qint64 IdleFor() const { return fLastUse.elapsed(); }
  /// Holds the session's input (frames already read stay buffered) until Resume.
  void Pause();
  void Resume();
  [[nodiscard]] bool Paused() const { return fPaused; }

  /// Bytes of this session's resources waiting for their handlers.
  std::size_t QueuedBytes = 0;
  /// Set, under the adapter's delivery lock, once the session ended: handlers of its
  /// resources still queued do not run.
  std::shared_ptr<bool> Gone = std::make_shared<bool>(false);

  /// What a remote manager's identity was expected to be, for outgoing sessions.
  TetherProtocol::TWireId Expected{};
  /// The caller of PairManager, settled when the greeting ends.
  TReply PairReply;
  /// Profile pairs connected over this session.
  std::set<TConnection> Connections;
  /// The remote profiles connected, by id, as resources name their sender.
  std::map<TetherProtocol::TWireId, TTetheringProfileInfo> RemoteProfiles;
  /// Connect requests awaiting their answer, with the remote profile asked for.
  std::map<TConnection, std::pair<TTetheringProfileInfo, TReply>> PendingConnects;
  /// Resources awaiting their acknowledgement, by sequence.
  std::map<std::uint32_t, TSendReply> PendingAcks;

  // --- admission ---
  /// Listener: whether this peer may change anything. Its resources are refused until then.
  bool Admitted = true;
  /// Listener: greeted with the id of a manager already admitted here, and not admitted
  /// itself: it neither replaces that session nor is listed or raises events until it is.
  bool Shadow = false;
  /// Listener: the device this peer proved to be, by its code or its kept secret; empty until
  /// then. Forgetting that device ends the session.
  QByteArray DeviceId;
  /// Listener: CONNECT frames received, bounded while not admitted.
  int Connects = 0;
  /// Listener: the nonce of its challenge.
  TetherProtocol::TNonce ListenerNonce{};
  /// Client: the listener's challenge, once it arrived, and those waiting for it.
  std::optional<TetherProtocol::TChallenge> Challenge;
  std::vector<TChallengeReply> ChallengeWaiters;
  /// Client: admission requests in order; the listener answers them in order.
  std::deque<TPendingAdmit> PendingAdmits;

private:
  void ReadAvailable();
  /// Hands over the complete frames buffered; false when the session closed meanwhile.
  bool TakeFrames();
  /// Arms the deadline of the frame in progress, if any.
  void WatchPartialFrame();
  void FailPending();
  /// Ends the session once what waits to be written to the peer passes its bound.
  void WatchUnread();
  /// Marks the session closed and fails its waits; false when it already was.
  bool Finish(TEnd End);

  TLanAdapter &fAdapter;
  std::unique_ptr<QTcpSocket> fSocket;
  const bool fOutgoing;
  TState fState = TState::ssGreeting;
  TEnd fEnd = TEnd::seLost;
  TTetheringManagerInfo fPeer;
  std::vector<std::uint8_t> fBuffer;
  std::size_t fStart = 0; ///< first byte of fBuffer not yet framed
  const std::uint64_t fSerial;
  const TTetheringTimeouts fTimeouts;
  bool fPaused = false;
  bool fOverflowed = false; ///< past the unread bound: nothing more is written, closing
  bool fFrameStarted = false; ///< fFrameClock runs for the partial frame in fBuffer
  QElapsedTimer fFrameClock;
  QElapsedTimer fLastUse;
  QTimer fFrameTimer;
  QTimer fGreetingTimer;
  QTimer fIdleTimer;
  QTimer fPingTimer;
};
