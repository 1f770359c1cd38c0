// SPDX-License-Identifier: GPL-3.0-or-later
// The manager's shared state and the plumbing between its callers and its communication thread.
#include "tether/TetherCore.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

using namespace TetherProtocol;

// The bytes are read in RFC 4122 order, so 00 11 22 33 44 55 and so on to ff become
// "00112233-4455-6677-8899-aabbccddeeff". The paired and remote lists compare ids as text, so an
// id must be written in this one form, without braces.
std::string IdToText(const TWireId &Id) {
  const QByteArray Bytes(reinterpret_cast<const char *>(Id.data()), static_cast<qsizetype>(Id.size()));
  return QUuid::fromRfc4122(Bytes).toString(QUuid::WithoutBraces).toStdString();
}

// QUuid takes the text with or without braces. Text it can't parse gives a null UUID, which leaves
// the zeroed Id as it is.
TWireId IdFromText(const std::string &Text) {
  TWireId Id{};
  const QUuid Uuid = QUuid::fromString(QString::fromStdString(Text));
  if (!Uuid.isNull()) {
    const QByteArray Bytes = Uuid.toRfc4122();
    // The length comes from Id while toRfc4122 yields 16 bytes, so a wire id must not be longer
    // than that.
    std::memcpy(Id.data(), Bytes.constData(), Id.size());
  }
  return Id;
}

TWireId RandomId() { return IdFromText(QUuid::createUuid().toString().toStdString()); }

TTetheringProfileInfo ToProfileInfo(const TWireId &Manager, const TWireProfile &Profile) {
  return {IdToText(Manager), IdToText(Profile.Id), Profile.Text, Profile.Group};
}

bool CallHandler(const char *Event, const std::function<void()> &Handler) {
  try {
    Handler();
    return true;
  } catch (const std::exception &Error) {
    // The error stops here and is not rethrown, so the job that called the handler ends normally.
    std::fprintf(stderr, "tether: %s handler raised: %s\n", Event, Error.what());
  } catch (...) {
    std::fprintf(stderr, "tether: %s handler raised an unknown error\n", Event);
  }
  return false;
}

const char *ResourceStatusName(TResourceStatus Status) {
  switch (Status) {
  case TResourceStatus::rsApplied:
    return "applied";
  case TResourceStatus::rsNotConnected:
    return "not connected";
  case TResourceStatus::rsMalformed:
    return "malformed";
  case TResourceStatus::rsFull:
    return "full";
  case TResourceStatus::rsNotAllowed:
    return "not allowed";
  case TResourceStatus::rsUnknownHint:
    return "unknown hint";
  case TResourceStatus::rsFailed:
    return "failed";
  case TResourceStatus::rsNotAdmitted:
    return "not admitted";
  case TResourceStatus::rsWatching:
    return "watching";
  }
  // There is no default case, so compilers that warn about unhandled enumerators can point out a
  // new status. A number outside the enumerators ends up here.
  return "unknown status";
}

TTetheringManagerCore::TTetheringManagerCore(TTetheringManager &AOwner, TTetheringSettings ASettings)
    : Owner(AOwner), Settings(std::move(ASettings)), ManagerId(RandomId()), fContext(std::make_unique<TJobQueue>()),
      fCommJobs(std::make_unique<TJobQueue>()) {
  fThread.setObjectName(QStringLiteral("tether"));
  // Done here because a QObject can only be pushed to another thread from the one it lives on.
  // fContext is not moved, so its jobs run on the thread that builds the core.
  fCommJobs->moveToThread(&fThread);
  fThread.start();
}

TTetheringManagerCore::~TTetheringManagerCore() {
  // StopThread leaves fCommJobs null, which marks the thread as already stopped and keeps the
  // destructor from stopping it twice.
  if (fCommJobs)
    StopThread();
}

void TTetheringManagerCore::StopThread() {
  fThread.quit();
  // quit only asks the event loop to end. Waiting lets a job that is still running finish before
  // the queue it came from is destroyed.
  fThread.wait();
  // The last jobs ran under the queue's lock, which its destructor takes first.
  fCommJobs.reset();
}

// Neither Post nor Run may be called after StopThread, which has reset the queue they dereference.
void TTetheringManagerCore::Post(std::function<void()> Job) { fCommJobs->Push(std::move(Job)); }

void TTetheringManagerCore::Run(const std::function<void()> &Job) { fCommJobs->RunAndWait(Job); }

void TTetheringManagerCore::Synchronise(TJobQueue *Context, std::function<void()> Job) { Context->Push(std::move(Job)); }

void TTetheringManagerCore::RaiseManagerEvent(const char *Event, std::function<void(TTetheringManager &)> Handler) {
  // The job holds this and Event as bare pointers. The core owns fContext, whose pending jobs are
  // dropped with it, but Event must outlive the job, as a string literal does.
  Synchronise(fContext.get(), [this, Event, Handler = std::move(Handler)] {
    CallHandler(Event, [&] { Handler(Owner); });
  });
}

// Returns a copy, as the getters below do: a reference would be read after the lock is released,
// while a setter may be changing the string.
std::string TTetheringManagerCore::Text() const {
  const std::lock_guard Lock(fMutex);
  return fText;
}

void TTetheringManagerCore::SetText(std::string Value) {
  const std::lock_guard Lock(fMutex);
  fText = std::move(Value);
}

std::string TTetheringManagerCore::AllowedAdapters() const {
  const std::lock_guard Lock(fMutex);
  return fAllowedAdapters;
}

bool TTetheringManagerCore::SetAllowedAdapters(std::string Value) {
  const std::lock_guard Lock(fMutex);
  // Comparing and storing under one lock means that of two threads setting the same new value just
  // one gets true and acts on the change.
  if (fAllowedAdapters == Value)
    return false;
  fAllowedAdapters = std::move(Value);
  return true;
}

bool TTetheringManagerCore::Enabled() const {
  const std::lock_guard Lock(fMutex);
  return fEnabled;
}

bool TTetheringManagerCore::SetEnabled(bool Value) {
  const std::lock_guard Lock(fMutex);
  // exchange returns the old value: going from false to true compares false with true and reports
  // a change, while true to true reports none.
  return std::exchange(fEnabled, Value) != Value;
}

bool TTetheringManagerCore::WantsNetwork() const {
  // The one adapter there is; AllowedAdapters must name it for the manager to listen.
  constexpr const char *cNetworkAdapter = "Network";
  const std::lock_guard Lock(fMutex);
  // The whole string must match, case included: "network", an empty string or a list with a second
  // name in it all give false.
  return fEnabled && fAllowedAdapters == cNetworkAdapter;
}

std::uint16_t TTetheringManagerCore::BoundDiscoveryPort() const {
  const std::lock_guard Lock(fMutex);
  return fBoundDiscoveryPort;
}

std::uint16_t TTetheringManagerCore::BoundTcpPort() const {
  const std::lock_guard Lock(fMutex);
  return fBoundTcpPort;
}

TTetheringProfileInfoList TTetheringManagerCore::RemoteProfiles() const {
  const std::lock_guard Lock(fMutex);
  return fRemoteProfiles;
}

TTetheringManagerInfoList TTetheringManagerCore::Paired() const {
  const std::lock_guard Lock(fMutex);
  return fPaired;
}

void TTetheringManagerCore::SetGate(std::shared_ptr<TAdmissionGate> Gate) {
  const std::lock_guard Lock(fMutex);
  fGate = std::move(Gate);
}

// The returned shared_ptr keeps the gate alive for the caller even if SetGate replaces it
// meanwhile.
std::shared_ptr<TAdmissionGate> TTetheringManagerCore::Gate() const {
  const std::lock_guard Lock(fMutex);
  return fGate;
}

bool TTetheringManagerCore::BoardOpen() const {
  // Asked outside our lock: the gate has its own.
  const auto Current = Gate();
  return !Current || Current->OpenBoard();
}

// Everything is read under one lock, so port, text and profiles belong to the same moment. The
// fields are used directly because fMutex is not recursive: calling Text() or BoundTcpPort() here
// would lock it twice. TcpPort is 0 until SetBoundPorts has stored one.
TWireIdentity TTetheringManagerCore::Identity() const {
  const std::lock_guard Lock(fMutex);
  TWireIdentity Identity;
  Identity.ManagerId = ManagerId;
  Identity.TcpPort = fBoundTcpPort;
  Identity.Text = fText;
  for (const auto &Profile : fProfiles)
    Identity.Profiles.push_back({Profile.Id, Profile.Group, Profile.Text});
  return Identity;
}

// Returns a copy, but its Profile and Context pointers are still borrowed. They can be relied on
// only on the communication thread, where a profile leaves the registry before it is destroyed.
std::optional<TLocalProfile> TTetheringManagerCore::FindProfile(const TWireId &Id) const {
  const std::lock_guard Lock(fMutex);
  for (const auto &Profile : fProfiles)
    if (Profile.Id == Id)
      return Profile;
  return std::nullopt;
}

// Does not look for an entry with the same id, so the caller must add each id once; FindProfile
// would return only the first of two.
void TTetheringManagerCore::AddProfile(TLocalProfile Profile) {
  const std::lock_guard Lock(fMutex);
  fProfiles.push_back(std::move(Profile));
}

// Change runs with fMutex held, so it must be short and must not call a locking method of this
// class, which would deadlock. An unknown id changes nothing.
void TTetheringManagerCore::UpdateProfile(const TWireId &Id, const std::function<void(TLocalProfile &)> &Change) {
  const std::lock_guard Lock(fMutex);
  for (auto &Profile : fProfiles)
    if (Profile.Id == Id)
      Change(Profile);
}

void TTetheringManagerCore::RemoveProfile(const TWireId &Id) {
  const std::lock_guard Lock(fMutex);
  std::erase_if(fProfiles, [&](const TLocalProfile &Profile) { return Profile.Id == Id; });
}

void TTetheringManagerCore::AddPaired(const TTetheringManagerInfo &Manager) {
  const std::lock_guard Lock(fMutex);
  // Pairing again with a known manager drops its old entry first, so the list holds one per
  // identifier, the latest pairing last.
  std::erase_if(fPaired, [&](const auto &Known) { return Known.ManagerIdentifier == Manager.ManagerIdentifier; });
  fPaired.push_back(Manager);
  // A profile counts as known only when all four of its fields match. Pairing twice with a manager
  // that announces the same two profiles therefore adds two entries the first time and none the
  // second.
  for (const auto &Profile : Manager.Profiles)
    if (std::find(fRemoteProfiles.begin(), fRemoteProfiles.end(), Profile) == fRemoteProfiles.end())
      fRemoteProfiles.push_back(Profile);
}

void TTetheringManagerCore::RemovePaired(const std::string &ManagerIdentifier) {
  const std::lock_guard Lock(fMutex);
  std::erase_if(fPaired, [&](const auto &Known) { return Known.ManagerIdentifier == ManagerIdentifier; });
  // The manager's profiles go under the same lock as its entry, so no other call can run between
  // the two removals.
  std::erase_if(fRemoteProfiles, [&](const auto &Known) { return Known.ManagerIdentifier == ManagerIdentifier; });
}

void TTetheringManagerCore::AddRemoteProfile(const TTetheringProfileInfo &Profile) {
  const std::lock_guard Lock(fMutex);
  // A profile that reconnects with another text or group replaces its old entry.
  std::erase_if(fRemoteProfiles, [&](const auto &Known) { return Known.ProfileIdentifier == Profile.ProfileIdentifier; });
  fRemoteProfiles.push_back(Profile);
}

// Both ports are stored under one lock, so no reader comes between them.
void TTetheringManagerCore::SetBoundPorts(std::uint16_t Discovery, std::uint16_t Tcp) {
  const std::lock_guard Lock(fMutex);
  fBoundDiscoveryPort = Discovery;
  fBoundTcpPort = Tcp;
}

void TTetheringManagerCore::SetPeerHandled(const std::pair<TWireId, TWireId> &Pair, std::uint32_t Sequence) {
  const std::lock_guard Lock(fMutex);
  // Overwrites whatever was stored for the pair, even with a lower number: the last report counts,
  // not the highest.
  fPeersHandled[Pair] = Sequence;
}

std::uint32_t TTetheringManagerCore::PeerHandled(const std::pair<TWireId, TWireId> &Pair) const {
  const std::lock_guard Lock(fMutex);
  const auto Found = fPeersHandled.find(Pair);
  // A pair that has not reported yet gives 0, the same as one that reported 0. find is used
  // because operator[] would insert an entry, which a const method can't do.
  return Found == fPeersHandled.end() ? 0 : Found->second;
}

void TTetheringManagerCore::SetPairingProblem(TPairingProblem Problem) {
  const std::lock_guard Lock(fMutex);
  fPairingProblem = Problem;
}

TPairingProblem TTetheringManagerCore::PairingProblem() const {
  const std::lock_guard Lock(fMutex);
  return fPairingProblem;
}
