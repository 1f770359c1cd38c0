// SPDX-License-Identifier: GPL-3.0-or-later
// Resources: sequences out, handlers in with their budgets, acknowledgements back.
#include "tether/LanDelivery.h"

#include "tether/LanListener.h"
#include "tether/RemoteResource.h"
#include "tether/TetherCore.h"
#include "tether/TetherEvents.h"

#include <algorithm>
#include <vector>

using namespace TetherProtocol;

TLanDelivery::TLanDelivery(TTetheringManagerCore &Core, TLanListener &Listener) : fCore(Core), fListener(Listener) {}

std::uint32_t TLanDelivery::NextSequence(const TProfilePair &Pair) {
  constexpr std::size_t cMaxPairs = 4096;
  auto [Entry, Added] = fSequences.try_emplace(Pair, 0);
  if (Added) {
    fSequenceOrder.push_back(Pair);
    if (fSequenceOrder.size() > cMaxPairs) {
      fSequences.erase(fSequenceOrder.front());
      fSequenceOrder.pop_front();
    }
  }
  if (++Entry->second == 0)
    Entry->second = 1; // 0 means "none" in CONNECTED
  return Entry->second;
}

std::uint32_t TLanDelivery::Send(const TOutgoingResource &Resource, TSendReply Reply) {
  auto *Session = fListener.SessionOf(Resource.ToManager);
  if (!Session || !Session->Connects({Resource.From, Resource.To}))
    return 0;
  const auto Sequence = NextSequence({Resource.From, Resource.To});
  if (Reply)
    Session->AwaitAck(Sequence, std::move(Reply));
  Session->Write(EncodeResourceHead(Sequence, Resource.From, Resource.To, Resource.Kind, Resource.Hint,
                                    static_cast<std::uint32_t>(Resource.Value.size())),
                 Resource.Value);
  return Sequence;
}

bool TLanDelivery::OverBudget(std::uint64_t Serial) const {
  const auto Found = fQueued.find(Serial);
  const std::size_t Bytes = Found == fQueued.end() ? 0 : Found->second.Bytes;
  return Bytes >= fCore.Settings.MaxQueuedPerSession || fQueuedTotal >= fCore.Settings.MaxQueuedTotal;
}

void TLanDelivery::Arrived(TLanSession &Session, const TResourceView &Resource) {
  const auto Local = fCore.FindProfile(Resource.To);
  const auto Remote = Session.RemoteProfiles().find(Resource.From);
  if (!Local || Remote == Session.RemoteProfiles().end() || !Session.Connects({Resource.To, Resource.From})) {
    Session.Write(EncodeAck({Resource.Sequence, TResourceStatus::rsNotConnected}));
    return;
  }
  if (!Session.MayChange()) {
    Session.Write(EncodeAck({Resource.Sequence, TResourceStatus::rsNotAdmitted}));
    return;
  }
  const std::size_t Size = Resource.Value.size() + Resource.Hint.size();
  auto &Queued = fQueued[Session.Serial()];
  Queued.Bytes += Size;
  fQueuedTotal += Size;
  // The acknowledgement waits for the handler, which runs where the profile wants it; the
  // answer comes back here as a job, so this thread never waits for another one.
  auto Deliver = [this, Record = fRecord, Gone = Queued.Gone, Serial = Session.Serial(),
                  Pair = TProfilePair{Resource.To, Resource.From}, Sequence = Resource.Sequence, Profile = Local->Profile,
                  Hint = std::string(Resource.Hint), From = Remote->second, Kind = Resource.Kind,
                  Bytes = std::make_shared<const std::vector<std::uint8_t>>(Resource.Value.begin(), Resource.Value.end()),
                  Size] {
    // A resend gets the first answer and nothing is handled; a resource of a session that
    // ended is not handled either.
    const auto Again = Record->Start(Pair, Sequence, Gone);
    TResourceStatus Status = Again.value_or(TResourceStatus::rsNotConnected);
    if (!Again) {
      Status = TetherEvents::Received(*Profile, TRemoteResource(Hint, From, Kind, *Bytes));
      Record->Answered(Pair, Sequence, Status);
    }
    fCore.Post([this, Serial, Sequence, Size, Status] { Handled(Serial, Sequence, Size, Status); });
  };
  TTetheringManagerCore::Synchronise(Local->Context, std::move(Deliver));
  if (OverBudget(Session.Serial()))
    Session.Pause();
}

void TLanDelivery::Handled(std::uint64_t Serial, std::uint32_t Sequence, std::size_t Bytes, TResourceStatus Status) {
  fQueuedTotal -= std::min(Bytes, fQueuedTotal);
  if (auto *Session = fListener.SessionBySerial(Serial)) {
    if (const auto Queued = fQueued.find(Serial); Queued != fQueued.end())
      Queued->second.Bytes -= std::min(Bytes, Queued->second.Bytes);
    Session->Write(EncodeAck({Sequence, Status}));
  }
  for (const auto &Session : fListener.Sessions())
    if (Session->Paused() && !OverBudget(Session->Serial()))
      Session->Resume();
}

void TLanDelivery::Ended(const TLanSession &Session) {
  // Handlers of its resources not yet started will not run: a peer that reconnects learns
  // from CONNECTED which ones did, and sends the others again.
  const auto Queued = fQueued.find(Session.Serial());
  if (Queued == fQueued.end())
    return;
  fRecord->End(Queued->second.Gone);
  fQueued.erase(Queued);
}
