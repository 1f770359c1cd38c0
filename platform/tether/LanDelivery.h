// SPDX-License-Identifier: GPL-3.0-or-later
// Resources over the LAN: sending under a sequence per profile pair, and handing received
// ones to their profile's handler within the queue budgets, acknowledged once it ran. Runs
// on the communication thread; internal to the tethering layer.
#pragma once

#include "tether/DeliveryRecord.h"
#include "tether/LanSession.h"
#include "tether/Protocol.h"
#include "tether/TetherTypes.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class TLanListener;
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

class TLanDelivery {
public:
  TLanDelivery(TTetheringManagerCore &Core, TLanListener &Listener);

  /// Queues the resource and returns the sequence it went under; 0 when its profiles are not
  /// connected (Reply is then untouched).
  std::uint32_t Send(const TOutgoingResource &Resource, TSendReply Reply);
  void Arrived(TLanSession &Session, const TetherProtocol::TResourceView &Resource);
  /// The sequence of the last resource of Pair (local, remote) whose handler started here.
  [[nodiscard]] std::uint32_t LastStarted(const TProfilePair &Pair) const { return fRecord->Last(Pair); }
  /// Handlers of the session's resources not yet started will not run.
  void Ended(const TLanSession &Session);

private:
  /// The handler of a queued resource is done (or was skipped): acknowledge, free its bytes.
  void Handled(std::uint64_t Serial, std::uint32_t Sequence, std::size_t Bytes, TResourceStatus Status);
  [[nodiscard]] bool OverBudget(std::uint64_t Serial) const;
  [[nodiscard]] std::uint32_t NextSequence(const TProfilePair &Pair);

  TTetheringManagerCore &fCore;
  TLanListener &fListener;
  std::size_t fQueuedTotal = 0; ///< bytes of all sessions waiting for their handlers
  /// Per session with resources waiting for their handlers: their bytes, and the flag that
  /// stops those handlers once the session ended.
  struct TQueued {
    std::size_t Bytes = 0;
    TDeliveryRecord::TGone Gone = std::make_shared<bool>(false);
  };
  std::map<std::uint64_t, TQueued> fQueued;
  /// Outgoing sequences per (local, remote) profile pair; they go on across sessions so a
  /// receiver's "last handled" means the same after a reconnect.
  std::map<TProfilePair, std::uint32_t> fSequences;
  std::deque<TProfilePair> fSequenceOrder; ///< oldest first, to bound fSequences
  /// Shared with the jobs that run the handlers on other threads.
  std::shared_ptr<TDeliveryRecord> fRecord = std::make_shared<TDeliveryRecord>();
};
