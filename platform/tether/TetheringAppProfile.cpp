// SPDX-License-Identifier: GPL-3.0-or-later
// TTetheringAppProfile: registration with its manager, connecting, and sending resources
// with the wait for their acknowledgement.
#include "tether/TetheringAppProfile.h"

#include "tether/LanAdapter.h"
#include "tether/TetherCore.h"
#include "tether/TetheringManager.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <future>

using namespace TetherProtocol;

namespace {

// Waits for a reply queued on the communication thread, at most Limit.
bool Await(TTetheringManagerCore &Core, const std::function<void(TReply)> &Start) {
  auto Reply = std::make_shared<std::promise<bool>>();
  auto Result = Reply->get_future();
  Core.Post([Start, Reply] { Start(Reply); });
  return Result.wait_for(Core.Settings.Timeouts.Request) == std::future_status::ready && Result.get();
}

TSendResult SendResource(TTetheringManagerCore &Core, TLanAdapter &Adapter, TOutgoingResource Resource) {
  if (Resource.Hint.size() > cMaxHintLength || static_cast<std::uint64_t>(Resource.Value.size()) > cMaxResourceValue)
    return {};
  if (Core.OnCommThread()) {
    // Queued, not awaited: only this thread could read the acknowledgement.
    const auto Sequence = Adapter.Send(Resource, nullptr);
    return {Sequence != 0 ? TSendOutcome::soQueued : TSendOutcome::soNotSent, TResourceStatus::rsNotConnected, Sequence};
  }
  // A big resource on a slow link takes its time: the wait grows with the size.
  const auto &Timeouts = Core.Settings.Timeouts;
  const auto Limit = Timeouts.Request + std::chrono::milliseconds(static_cast<std::int64_t>(Resource.Value.size()) * 1000 /
                                                                 static_cast<std::int64_t>(std::max<std::size_t>(Timeouts.MinTransferRate, 1)));
  auto Reply = std::make_shared<std::promise<TSendResult>>();
  auto Answer = Reply->get_future();
  // The sequence is known once the communication thread queued it; a send not answered in
  // time still reports it, so the caller can ask after a reconnect whether it was handled.
  auto Sequence = std::make_shared<std::atomic<std::uint32_t>>(0);
  Core.Post([&Adapter, Resource = std::move(Resource), Reply, Sequence] {
    const auto Sent = Adapter.Send(Resource, Reply);
    Sequence->store(Sent);
    if (Sent == 0)
      Settle(Reply, TSendResult{});
  });
  // The receiving handler may be owed by this very thread (two managers in one thread): it
  // runs from here meanwhile, as nothing else of this thread's event loop does.
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (Answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < Deadline)
    TJobQueue::RunPendingHere();
  if (Answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
    auto Result = Answer.get();
    if (Result.Outcome == TSendOutcome::soNoAnswer)
      Result.Sequence = Sequence->load();
    return Result;
  }
  return {TSendOutcome::soNoAnswer, TResourceStatus::rsNotConnected, Sequence->load()};
}

// Queued on the communication thread, never awaited: the session's bound on unread output
// still closes a peer that reads nothing.
bool PostResource(TTetheringManagerCore &Core, TLanAdapter &Adapter, TOutgoingResource Resource) {
  if (Resource.Hint.size() > cMaxHintLength || static_cast<std::uint64_t>(Resource.Value.size()) > cMaxResourceValue)
    return false;
  Core.Post([&Adapter, Resource = std::move(Resource)] { (void)Adapter.Send(Resource, nullptr); });
  return true;
}

} // namespace

TTetheringAppProfile::TTetheringAppProfile(TTetheringManager &AManager)
    : fManager(AManager), fId(RandomId()), fContext(std::make_unique<TJobQueue>()) {
  auto &Core = *fManager.fCore;
  fContext->moveToThread(Core.ManagerThread());
  Core.AddProfile({fId, {}, {}, this, fContext.get()});
}

TTetheringAppProfile::~TTetheringAppProfile() {
  // After this, the communication thread holds no reference to the profile; synchronised
  // events still queued die with fContext.
  fManager.fCore->Run([&] { fManager.fAdapter->ForgetProfile(fId); });
}

TTetheringProfileInfo TTetheringAppProfile::Info() const {
  const auto Local = fManager.fCore->FindProfile(fId);
  return {fManager.Identifier(), IdToText(fId), Local ? Local->Text : std::string{}, Local ? Local->Group : std::string{}};
}

std::string TTetheringAppProfile::Text() const { return Info().ProfileText; }

void TTetheringAppProfile::SetText(std::string Value) {
  fManager.fCore->UpdateProfile(fId, [&](TLocalProfile &Profile) { Profile.Text = std::move(Value); });
}

std::string TTetheringAppProfile::Group() const { return Info().ProfileGroup; }

void TTetheringAppProfile::SetGroup(std::string Value) {
  fManager.fCore->UpdateProfile(fId, [&](TLocalProfile &Profile) { Profile.Group = std::move(Value); });
}


bool TTetheringAppProfile::Connect(const TTetheringProfileInfo &AProfile) {
  auto &Core = *fManager.fCore;
  auto &Adapter = *fManager.fAdapter;
  if (Core.OnCommThread()) {
    Adapter.Connect(fId, AProfile, nullptr);
    return false;
  }
  return Await(Core, [&Adapter, Id = fId, AProfile](TReply Reply) { Adapter.Connect(Id, AProfile, Reply); });
}

TSendResult TTetheringAppProfile::SendString(const TTetheringProfileInfo &AProfile, const std::string &Description,
                                      const std::string &Value) {
  if (!IsValidUtf8(Value))
    return {};
  return SendResource(*fManager.fCore, *fManager.fAdapter,
                      {fId, AProfile.ManagerIdentifier, IdFromText(AProfile.ProfileIdentifier), TResourceType::rtString,
                       Description, QByteArray(Value.data(), static_cast<qsizetype>(Value.size()))});
}

bool TTetheringAppProfile::PostString(const TTetheringProfileInfo &AProfile, const std::string &Description,
                                      const std::string &Value) {
  if (!IsValidUtf8(Value))
    return false;
  return PostResource(*fManager.fCore, *fManager.fAdapter,
                      {fId, AProfile.ManagerIdentifier, IdFromText(AProfile.ProfileIdentifier), TResourceType::rtString,
                       Description, QByteArray(Value.data(), static_cast<qsizetype>(Value.size()))});
}

bool TTetheringAppProfile::PostStream(const TTetheringProfileInfo &AProfile, const std::string &Description,
                                      const QByteArray &Value) {
  return PostResource(*fManager.fCore, *fManager.fAdapter,
                      {fId, AProfile.ManagerIdentifier, IdFromText(AProfile.ProfileIdentifier), TResourceType::rtStream,
                       Description, Value});
}

TSendResult TTetheringAppProfile::SendStream(const TTetheringProfileInfo &AProfile, const std::string &Description,
                                      TStream &Stream) {
  const std::int64_t Size = Stream.Size();
  if (Size < 0 || static_cast<std::uint64_t>(Size) > cMaxResourceValue)
    return {}; // checked before the bytes are copied
  QByteArray Bytes(static_cast<qsizetype>(Size), Qt::Uninitialized);
  const std::int64_t Position = Stream.Position();
  Stream.SetPosition(0);
  const std::int64_t Got = Stream.Read(Bytes.data(), Size);
  Stream.SetPosition(Position);
  if (Got != Size)
    return {};
  return SendResource(*fManager.fCore, *fManager.fAdapter,
                      {fId, AProfile.ManagerIdentifier, IdFromText(AProfile.ProfileIdentifier), TResourceType::rtStream,
                       Description, std::move(Bytes)});
}

std::uint32_t TTetheringAppProfile::LastHandled(const TTetheringProfileInfo &AProfile) const {
  return fManager.fCore->PeerHandled({fId, IdFromText(AProfile.ProfileIdentifier)});
}
