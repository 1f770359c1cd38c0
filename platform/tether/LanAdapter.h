// SPDX-License-Identifier: GPL-3.0-or-later
// The LAN adapter of a manager: the discovery responder and prober over UDP, the TCP
// listener, and the sessions with their meaning (pairing, profile connections, resources,
// unpairing). Every member runs on the communication thread; internal to the layer.
#pragma once

#include "tether/LanSession.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QHostAddress;
class QTcpServer;
class QTimer;
class QUdpSocket;
class TTetheringManagerCore;

/// A resource on its way out.
struct TOutgoingResource {
  TetherProtocol::TWireId From{}; ///< local profile
  std::string ToManager;          ///< the remote profile's manager identifier
  TetherProtocol::TWireId To{};   ///< remote profile
  TResourceType Kind = TResourceType::rtStream;
  std::string Hint;
  QByteArray Value;
};

class TLanAdapter final : public QObject {
public:
  explicit TLanAdapter(TTetheringManagerCore &Core);
  ~TLanAdapter() override;

  /// Binds what Enabled and AllowedAdapters ask for.
  void Start();
  /// Closes every session and socket without raising local events.
  void Stop();
  /// Stop, and deletes the closed sessions at once: the last call before the thread ends.
  void Shutdown();

  void Discover(const TDiscoveryOptions &Options);
  void Pair(const TTetheringManagerInfo &Manager, TReply Reply);
  void Unpair(const std::string &ManagerIdentifier);
  void Connect(const TetherProtocol::TWireId &Local, const TTetheringProfileInfo &Remote, TReply Reply);
  /// Queues the resource and returns the sequence it went under; 0 when its profiles are not
  /// connected (Reply is then untouched).
  std::uint32_t Send(const TOutgoingResource &Resource, TSendReply Reply);
  /// Client side of admission.
  void Challenge(const std::string &ManagerIdentifier, TChallengeReply Reply);
  void Admit(const std::string &ManagerIdentifier, const TAdmitRequest &Request, TAdmitReply Reply);
  /// Listener: paired managers whose sessions may change nothing yet.
  [[nodiscard]] TTetheringManagerInfoList WaitingManagers() const;
  /// Listener: paired managers whose sessions may change things.
  [[nodiscard]] TTetheringManagerInfoList AdmittedManagers() const;
  /// Listener: ends the sessions that proved to be DeviceId, which was forgotten: each peer
  /// hears an unpair, and no handler of theirs runs any more. The managers whose sessions ended.
  TTetheringManagerInfoList EndSessionsOf(const QByteArray &DeviceId);
  /// Drops the connections and waits of a profile that is going away.
  void ForgetProfile(const TetherProtocol::TWireId &Local);

  // Called by the sessions.
  void SessionConnected(TLanSession &Session);
  void SessionFrame(TLanSession &Session, const TetherProtocol::TFrameView &Frame);
  void SessionClosed(TLanSession &Session);
  /// One line on standard error about a peer that broke the protocol.
  void Report(TLanSession &Session, const char *What);
  /// The largest frame body a session may announce beyond its type's own limit.
  [[nodiscard]] std::size_t FrameLimit(const TLanSession &Session) const;
  /// Bytes written to a session and not read by its peer past which it is closed.
  [[nodiscard]] std::size_t UnreadLimit(const TLanSession &Session) const;
  /// Whether the peer of a session may send resources and unpair.
  [[nodiscard]] bool MayChange(const TLanSession &Session) const;

private:
  void Accept();
  void AnswerProbes();
  void CollectReplies();
  void FinishDiscovery();
  void Greet(TLanSession &Session, const TetherProtocol::TFrameView &Frame);
  void Welcomed(TLanSession &Session, const TetherProtocol::TFrameView &Frame);
  void Refuse(TLanSession &Session, TetherProtocol::TRefuseReason Reason);
  void BecomeReady(TLanSession &Session, const TetherProtocol::TWireIdentity &Identity);
  void ConnectRequested(TLanSession &Session, const TetherProtocol::TConnect &Request);
  void ConnectAnswered(TLanSession &Session, const TetherProtocol::TConnected &Answer);
  void ResourceArrived(TLanSession &Session, const TetherProtocol::TResourceView &Resource);
  void RaiseAfterConnect(const TetherProtocol::TWireId &Local, const TTetheringProfileInfo &Remote);
  [[nodiscard]] TLanSession *ReadySession(const std::string &ManagerIdentifier) const;
  [[nodiscard]] std::shared_ptr<TAdmissionGate> Gate() const;
  void AdmitRequested(TLanSession &Session, const TetherProtocol::TAdmit &Request);
  void MarkAdmitted(TLanSession &Session);
  void ChallengeArrived(TLanSession &Session, const TetherProtocol::TChallenge &Challenge);
  void AdmissionAnswered(TLanSession &Session, const TetherProtocol::TAdmission &Answer);
  void SendAdmits(TLanSession &Session);
  /// Raises OnAdmissionCode when the code on show changed, and watches it for expiry.
  void NotifyCode();
  /// Counts a probe against its source's own limit; false past it.
  [[nodiscard]] bool SourceAllowed(quint32 Address);
  /// Answers the waiting probes the budget allows, least lately answered sources first.
  void SendReplies();
  /// The places sessions compete for: admitted ones never give theirs to the others.
  enum class TPool { plAdmitted, plUnadmitted };
  [[nodiscard]] bool InPool(const TLanSession &Session, TPool Pool) const;
  /// Makes room in Pool for a session from Source (Except, when it is already in the list);
  /// false when it must be turned away.
  bool MakeRoomFor(const QString &Source, TPool Pool, const TLanSession *Except);
  /// The handler of a queued resource is done (or was skipped): acknowledge, free its bytes.
  void Handled(std::uint64_t Serial, std::uint32_t Sequence, std::size_t Bytes, TResourceStatus Status);
  [[nodiscard]] bool OverBudget(const TLanSession &Session) const;
  [[nodiscard]] TLanSession *SessionBySerial(std::uint64_t Serial) const;
  [[nodiscard]] std::uint32_t NextSequence(const TLanSession::TConnection &Pair);

  TTetheringManagerCore &fCore;
  std::unique_ptr<QUdpSocket> fResponder;
  std::unique_ptr<QTcpServer> fServer;
  std::unique_ptr<QUdpSocket> fProber;
  std::unique_ptr<QTimer> fDiscoveryTimer;
  TTetheringManagerInfoList fFound;
  std::vector<std::unique_ptr<TLanSession>> fSessions;
  /// Closed sessions, deleted on the next turn of the loop, outside their own signals.
  std::vector<std::unique_ptr<TLanSession>> fGraveyard;
  QElapsedTimer fReplyWindow;
  std::map<quint32, std::size_t> fRepliesBySource; ///< this window's probes taken per IPv4 source
  struct TWaitingProbe {
    quint32 Source = 0;
    quint16 Port = 0;
    qint64 Arrived = 0; ///< on fReplyClock
  };
  std::vector<TWaitingProbe> fWaitingProbes;
  std::unique_ptr<QTimer> fAnswerTimer; ///< hands out the reply budget while probes wait
  QElapsedTimer fReplyClock;
  double fReplyTokens;  ///< replies the global budget still allows now
  qint64 fTokensAt = 0; ///< when fReplyTokens was last brought up to date, on fReplyClock
  std::map<quint32, qint64> fLastReplied; ///< when each source was last answered, on fReplyClock
  std::uint64_t fLastSerial = 0;
  std::vector<TPendingCode> fShownCodes;
  std::unique_ptr<QTimer> fCodeTimer;
  std::size_t fQueuedTotal = 0; ///< bytes of all sessions waiting for their handlers
  /// Outgoing sequences per (local, remote) profile pair; they go on across sessions so a
  /// receiver's "last handled" means the same after a reconnect.
  std::map<TLanSession::TConnection, std::uint32_t> fSequences;
  std::deque<TLanSession::TConnection> fSequenceOrder; ///< oldest first, to bound fSequences

public:
  /// What handlers were started and what they answered, shared with the jobs that run them
  /// on other threads. A pair's resources are handled once each, in rising sequence: one at
  /// or below the last started is answered again as it was the first time, and not handled.
  struct TDeliveries {
    static constexpr std::size_t cMaxPairs = 4096;
    /// The latest answers kept per pair; an older resend is answered rsNotAllowed.
    static constexpr std::uint32_t cRememberedAnswers = 64;

    struct TPairRecord {
      std::uint32_t LastStarted = 0; ///< sequence of the last resource whose handler started
      /// The answer to sequence S, for the latest cRememberedAnswers, at S % cRememberedAnswers;
      /// cNoAnswer for a sequence that was never handled (or not answered yet).
      std::array<std::uint8_t, cRememberedAnswers> Answers{};
    };
    static constexpr std::uint8_t cNoAnswer = 0xFF;

    std::mutex Mutex; ///< guards the fields below; the callers of Start hold it
    /// (local, remote) pair -> what its handlers did.
    std::map<TLanSession::TConnection, TPairRecord> Pairs;
    std::deque<TLanSession::TConnection> Order; ///< oldest first, to bound Pairs

    /// Marks Sequence as started for Pair, or, when the pair already started it or a later
    /// one, returns the answer to give instead of handling it. Called with Mutex held.
    [[nodiscard]] std::optional<TResourceStatus> Start(const TLanSession::TConnection &Pair, std::uint32_t Sequence);
    /// Keeps the handler's answer to Sequence for a resend.
    void Answered(const TLanSession::TConnection &Pair, std::uint32_t Sequence, TResourceStatus Status);
    [[nodiscard]] std::uint32_t Last(const TLanSession::TConnection &Pair);
  };

private:
  std::shared_ptr<TDeliveries> fDeliveries = std::make_shared<TDeliveries>();
};
