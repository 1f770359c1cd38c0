// TTetheringAppProfile: registration with its manager, connecting, and sending resources
// with the wait for their acknowledgement.
#include "tether/TetheringAppProfile.h"

#include "tether/LanAdapter.h"
#include "tether/TetherCore.h"
#include "tether/TetheringManager.h"

#include <QObject>

#include <future>

using namespace TetherProtocol;

namespace {

// Waits for a reply queued on the communication thread, at most the request timeout.
bool Await(TTetheringManagerCore &Core, const std::function<void(TReply)> &Start) {
  auto Reply = std::make_shared<std::promise<bool>>();
  auto Result = Reply->get_future();
  Core.Post([Start, Reply] { Start(Reply); });
  return Result.wait_for(Core.Settings.Timeouts.Request) == std::future_status::ready && Result.get();
}

bool SendResource(TTetheringManagerCore &Core, TOutgoingResource Resource) {
  if (Resource.Hint.size() > cMaxHintLength || static_cast<std::uint64_t>(Resource.Value.size()) > cMaxResourceValue)
    return false;
  if (Core.OnCommThread())
    return Core.Adapter().Send(Resource, nullptr); // queued, not acknowledged: only this thread could read the ack
  return Await(Core, [&Core, Resource = std::move(Resource)](TReply Reply) {
    if (!Core.Adapter().Send(Resource, Reply))
      Settle(Reply, false);
  });
}

} // namespace

TTetheringAppProfile::TTetheringAppProfile(TTetheringManager &AManager)
    : fManager(AManager), fId(RandomId()), fContext(std::make_unique<QObject>()) {
  auto &Core = *fManager.fCore;
  fContext->moveToThread(Core.ManagerContext()->thread());
  Core.AddProfile({fId, {}, {}, true, this, fContext.get()});
}

TTetheringAppProfile::~TTetheringAppProfile() {
  // After this, the communication thread holds no reference to the profile; synchronised
  // events still queued die with fContext.
  auto &Core = *fManager.fCore;
  Core.Run([&] { Core.Adapter().ForgetProfile(fId); });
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

bool TTetheringAppProfile::SynchronizeEvents() const {
  const auto Local = fManager.fCore->FindProfile(fId);
  return Local && Local->Synchronize;
}

void TTetheringAppProfile::SetSynchronizeEvents(bool Value) {
  fManager.fCore->UpdateProfile(fId, [&](TLocalProfile &Profile) { Profile.Synchronize = Value; });
}

bool TTetheringAppProfile::Connect(const TTetheringProfileInfo &AProfile) {
  auto &Core = *fManager.fCore;
  if (Core.OnCommThread()) {
    Core.Adapter().Connect(fId, AProfile, nullptr);
    return false;
  }
  return Await(Core, [&Core, Id = fId, AProfile](TReply Reply) { Core.Adapter().Connect(Id, AProfile, Reply); });
}

bool TTetheringAppProfile::SendString(const TTetheringProfileInfo &AProfile, const std::string &Description,
                                      const std::string &Value) {
  if (!IsValidUtf8(Value))
    return false;
  return SendResource(*fManager.fCore, {fId, AProfile.ManagerIdentifier, IdFromText(AProfile.ProfileIdentifier),
                                        TResourceType::rtString, Description,
                                        QByteArray(Value.data(), static_cast<qsizetype>(Value.size()))});
}

bool TTetheringAppProfile::SendStream(const TTetheringProfileInfo &AProfile, const std::string &Description,
                                      TStream &Stream) {
  const std::int64_t Size = Stream.Size();
  if (Size < 0 || static_cast<std::uint64_t>(Size) > cMaxResourceValue)
    return false; // checked before the bytes are copied
  QByteArray Bytes(static_cast<qsizetype>(Size), Qt::Uninitialized);
  const std::int64_t Position = Stream.Position();
  Stream.SetPosition(0);
  const std::int64_t Got = Stream.Read(Bytes.data(), Size);
  Stream.SetPosition(Position);
  if (Got != Size)
    return false;
  return SendResource(*fManager.fCore, {fId, AProfile.ManagerIdentifier, IdFromText(AProfile.ProfileIdentifier),
                                        TResourceType::rtStream, Description, std::move(Bytes)});
}
