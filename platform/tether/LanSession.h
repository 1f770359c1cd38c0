// SPDX-License-Identifier: GPL-3.0-or-later
// One TCP session with a remote manager, as a state machine: TLS handshake, greeting, ready
// (or shadowing an admitted session of the same id), admitted, closed. An incoming session
// whose first byte is not a TLS record's reads plain frames: only so that a client of before
// encrypted sessions hears it must update. It frames the bytes, keeps the
// deadlines and the keepalive, holds what its peer connected and what callers wait for,
// and hands whole frames to its owner. Lives on the communication thread; internal to the
// tethering layer.
#pragma once

#include "admission/CodeExchange.h"

#include "tether/Protocol.h"
#include "tether/TetherAdmission.h"
#include "tether/TetherCore.h"
#include "tether/LanTls.h"
#include "tether/TetherTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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
  bool Sent = false;
  /// For a code: this side of its exchange, and the nonce its confirmation goes out with.
  std::unique_ptr<Admission::TCodeExchange> Exchange{};
  TetherProtocol::TNonce Nonce{};
  bool Confirming = false; ///< the confirmation went out: the next answer settles it
  bool DesktopConfirmed = false;
};

class TLanSession final : public QObject {
public:
  enum class TState { ssGreeting, ssReady, ssClosed };
  /// Why a session ended, which decides the event this side raises.
  enum class TEnd { seLost, seUnpairedByPeer, seUnpairedHere, seStopped };
  using TConnection = TProfilePair;

  /// What a session tells, and asks of, whoever keeps it.
  class TOwner {
  public:
    /// An outgoing session's TLS handshake is done.
    virtual void SessionConnected(TLanSession &Session) = 0;
    /// An outgoing session's peer ended the connection in the TLS handshake; the session
    /// closes right after.
    virtual void SessionHandshakeEnded(TLanSession &Session) = 0;
    virtual void SessionFrame(TLanSession &Session, const TetherProtocol::TFrameView &Frame) = 0;
    /// Once, right after the session closed; it is deleted later, outside its own signals.
    virtual void SessionClosed(TLanSession &Session) = 0;
    /// Whether peers not admitted may draw all the same.
    [[nodiscard]] virtual bool BoardOpen() const = 0;

  protected:
    ~TOwner() = default;
  };

  /// Incoming sessions come with a connected socket; outgoing ones call ConnectTo next.
  TLanSession(TOwner &Owner, std::unique_ptr<QSslSocket> Socket, bool Outgoing, const TTetheringSettings &Settings,
              const TLanTls &Tls, std::uint64_t Serial);
  ~TLanSession() override;

  // --- the link ---
  /// Connects to a manager expected to have the id Expected (all zero: any), whose pairing
  /// Reply waits for.
  void ConnectTo(const QString &Address, std::uint16_t Port, const TetherProtocol::TWireId &Expected, TReply Reply);
  void Write(const TetherProtocol::TBytes &Frame);
  void Write(const TetherProtocol::TBytes &Head, const QByteArray &Value);
  /// Ends the session once; the owner hears of it through SessionClosed.
  void Close(TEnd End);
  /// Sends everything queued, then closes (used after ftUnpair and ftRefuse).
  void CloseAfterWriting(TEnd End);
  /// One line on standard error about a peer that broke the protocol or must go.
  void Report(const char *What) const;
  /// Holds the session's input (frames already read stay buffered) until Resume.
  void Pause();
  void Resume();
  [[nodiscard]] bool Paused() const { return fPaused; }

  [[nodiscard]] TState State() const { return fState; }
  [[nodiscard]] TEnd End() const { return fEnd; }
  [[nodiscard]] bool Outgoing() const { return fOutgoing; }
  [[nodiscard]] const TTetheringManagerInfo &Peer() const { return fPeer; }
  [[nodiscard]] QString PeerAddress() const;
  /// Whether the session runs over TLS; false for a plain one, which only hears a refusal.
  [[nodiscard]] bool Encrypted() const { return fSocket->isEncrypted(); }
  /// SHA-256 of this install's certificate and of the one the peer showed (empty: none).
  [[nodiscard]] const QByteArray &LocalFingerprint() const { return fTls.LocalFingerprint(); }
  [[nodiscard]] QByteArray PeerFingerprint() const;
  /// Unique for the life of the adapter: posted work finds its session by it, or not.
  [[nodiscard]] std::uint64_t Serial() const { return fSerial; }
  /// Milliseconds since the last frame that was more than a keepalive, or since the start.
  [[nodiscard]] qint64 IdleFor() const { return fLastUse.elapsed(); }

  // --- pairing ---
  [[nodiscard]] const TetherProtocol::TWireId &Expected() const { return fExpected; }
  /// The greeting ended: the session speaks for Peer.
  void BecomeReady(TTetheringManagerInfo Peer);
  /// As BecomeReady, for a listener's session greeted with the id of a manager admitted here
  /// while it is not: it neither replaces that session nor is listed until it is admitted.
  void BecomeShadow(TTetheringManagerInfo Peer);
  /// The caller of the pairing hears it succeeded.
  void SettlePairing();
  [[nodiscard]] bool Shadow() const { return fShadow; }
  /// Ready and not a shadow: the session of its peer's manager.
  [[nodiscard]] bool Listed() const { return fState == TState::ssReady && !fShadow; }
  /// A shadow proved itself: it is the session of its manager now.
  void TakeOver() { fShadow = false; }

  // --- admission ---
  /// Listener: the challenge went out with Nonce; Admitted when the board lets anyone draw.
  void Challenged(const TetherProtocol::TNonce &Nonce, bool Admitted);
  [[nodiscard]] const TetherProtocol::TNonce &ListenerNonce() const { return fListenerNonce; }
  /// Listener: whether this peer was admitted; its resources are refused until then.
  [[nodiscard]] bool Admitted() const { return fAdmitted; }
  void Admit() { fAdmitted = true; }
  /// Whether the peer may send resources and unpair: admitted, or not a shadow on an open board.
  [[nodiscard]] bool MayChange() const;
  /// Listener: the device this peer proved to be, by its code or its kept secret; empty until
  /// then. Forgetting that device ends the session.
  [[nodiscard]] const QByteArray &DeviceId() const { return fDeviceId; }
  void ProvedAs(QByteArray DeviceId) { fDeviceId = std::move(DeviceId); }
  /// Client: the listener's challenge, once it arrived.
  [[nodiscard]] const std::optional<TetherProtocol::TChallenge> &Challenge() const { return fChallenge; }
  /// Client: Reply hears the challenge once it is here.
  void AwaitChallenge(TChallengeReply Reply);
  void ChallengeArrived(const TetherProtocol::TChallenge &Challenge);
  /// Client: admission requests in order; the listener answers them in order.
  void QueueAdmit(const TAdmitRequest &Request, TAdmitReply Reply);
  /// Writes the frame Encode makes of each request not sent yet.
  void SendAdmits(const std::function<TetherProtocol::TAdmit(TPendingAdmit &)> &Encode);
  /// The request an ADMISSION answers; nothing when none waits for one.
  [[nodiscard]] std::optional<TPendingAdmit> AdmissionAnswered();
  /// The request the next ADMISSION answers, if one was sent.
  [[nodiscard]] TPendingAdmit *AwaitedAdmit();

  // --- profile connections ---
  [[nodiscard]] bool Connects(const TConnection &Pair) const { return fConnections.count(Pair) != 0; }
  [[nodiscard]] std::size_t ConnectionCount() const { return fConnections.size(); }
  /// Pair is connected, its remote profile being Remote.
  void AddConnection(const TConnection &Pair, const TTetheringProfileInfo &Remote);
  /// The remote profiles connected, by id, as resources name their sender.
  [[nodiscard]] const std::map<TetherProtocol::TWireId, TTetheringProfileInfo> &RemoteProfiles() const {
    return fRemoteProfiles;
  }
  /// Listener: CONNECT frames received while the peer may change nothing; the new count.
  [[nodiscard]] int CountUnadmittedConnect() { return ++fUnadmittedConnects; }
  /// Reply waits for the answer to a CONNECT for Pair; one waiting before hears false.
  void AwaitConnect(const TConnection &Pair, TTetheringProfileInfo Remote, TReply Reply);
  /// The wait a CONNECTED for Pair answers, taken out; nothing when none waits any more.
  [[nodiscard]] std::optional<std::pair<TTetheringProfileInfo, TReply>> ConnectAnswered(const TConnection &Pair);
  /// Drops the connections and waits of a local profile that is going away.
  void ForgetProfile(const TetherProtocol::TWireId &Local);

  // --- resources sent ---
  void AwaitAck(std::uint32_t Sequence, TSendReply Reply);
  void Acked(const TetherProtocol::TAck &Ack);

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
  /// The largest frame body the peer may announce beyond its type's own limit.
  [[nodiscard]] std::size_t FrameLimit() const;
  /// Bytes written and not read by the peer past which the session is closed.
  [[nodiscard]] std::size_t UnreadLimit() const;

  /// Incoming: looks at the first byte, and starts TLS when it opens a TLS record; false
  /// when there is no byte yet.
  bool ChooseTransport();
  /// Bytes written and not yet taken by the kernel, encrypted or not.
  [[nodiscard]] qint64 Unsent() const { return fSocket->bytesToWrite() + fSocket->encryptedBytesToWrite(); }

  TOwner &fOwner;
  std::unique_ptr<QSslSocket> fSocket;
  const TLanTls &fTls;
  const bool fOutgoing;
  bool fTransportChosen = false; ///< incoming: TLS started, or the peer speaks plain
  bool fTcpConnected = false;    ///< outgoing: the TCP connection stood
  TState fState = TState::ssGreeting;
  TEnd fEnd = TEnd::seLost;
  TTetheringManagerInfo fPeer;
  std::vector<std::uint8_t> fBuffer;
  std::size_t fStart = 0; ///< first byte of fBuffer not yet framed
  const std::uint64_t fSerial;
  const TTetheringTimeouts fTimeouts;
  const std::size_t fUnadmittedBytes; ///< what a peer not admitted may make this side hold
  const std::size_t fUnreadAdmitted;  ///< what an admitted peer may leave unread
  bool fPaused = false;
  bool fOverflowed = false; ///< past the unread bound: nothing more is written, closing
  bool fFrameStarted = false; ///< fFrameClock runs for the partial frame in fBuffer
  QElapsedTimer fFrameClock;
  QElapsedTimer fLastUse;
  QTimer fFrameTimer;
  QTimer fGreetingTimer;
  QTimer fIdleTimer;
  QTimer fPingTimer;

  // pairing
  TetherProtocol::TWireId fExpected{}; ///< outgoing: the remote manager's expected id
  TReply fPairReply;                   ///< outgoing: settled when the greeting ends
  bool fShadow = false;

  // admission
  bool fAdmitted = true;
  QByteArray fDeviceId;
  int fUnadmittedConnects = 0;
  TetherProtocol::TNonce fListenerNonce{};
  std::optional<TetherProtocol::TChallenge> fChallenge;
  std::vector<TChallengeReply> fChallengeWaiters;
  std::deque<TPendingAdmit> fPendingAdmits;

  // profile connections and resources
  std::set<TConnection> fConnections;
  std::map<TetherProtocol::TWireId, TTetheringProfileInfo> fRemoteProfiles;
  std::map<TConnection, std::pair<TTetheringProfileInfo, TReply>> fPendingConnects;
  std::map<std::uint32_t, TSendReply> fPendingAcks;
};
