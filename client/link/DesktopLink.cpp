// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopLink.h"

#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace {

// Runs the event loop until Done() or the deadline; events of the link arrive meanwhile.
template <typename TDone> void RunEventsUntil(TDone Done, std::chrono::milliseconds Timeout) {
  const QDeadlineTimer Deadline(Timeout);
  while (!Done() && !Deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

TTetheringSettings ClientSettings() {
  TTetheringSettings Settings;
  Settings.DiscoveryPort = 0; // a client is never probed
  Settings.TcpPort = 0;
  return Settings;
}

} // namespace

std::string TDesktop::Label() const {
  const std::string Address = Manager.Address + ":" + std::to_string(Manager.TcpPort);
  return Name.empty() ? Address : Name + " (" + Address + ")";
}

TDesktopLink::TDesktopLink(std::string ClientName)
    : fManager(std::make_unique<TTetheringManager>(ClientSettings())),
      fProfile(std::make_unique<TTetheringAppProfile>(*fManager)) {
  fManager->SetText(ClientName);
  fProfile->SetText(std::move(ClientName));
  fProfile->SetGroup(cTolvaneGroup);
  fProfile->OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
    ResourceReceived(Resource);
  };
  fManager->OnEndManagersDiscovery = [this](TTetheringManager &, const TTetheringManagerInfoList &Managers) {
    if (OnDesktopsFound)
      OnDesktopsFound(DesktopsOf(Managers));
  };
  const auto Ended = [this](TTetheringManager &, const TTetheringManagerInfo &Manager) {
    ConnectionEnded(Manager);
  };
  fManager->OnLostConnection = Ended;
  fManager->OnUnPairManager = Ended;
}

TDesktopLink::~TDesktopLink() = default;

std::vector<TDesktop> TDesktopLink::DesktopsOf(const TTetheringManagerInfoList &Managers) {
  std::vector<TDesktop> Desktops;
  for (const auto &Manager : Managers)
    for (const auto &Profile : Manager.Profiles)
      if (Profile.ProfileGroup == cTolvaneGroup)
        Desktops.push_back({Manager, Profile, {}});
  return Desktops;
}

void TDesktopLink::Discover(const TDiscoveryOptions &Options) { fManager->DiscoverManagers(Options); }

std::vector<TDesktop> TDesktopLink::DiscoverAndWait(const TDiscoveryOptions &Options) {
  std::optional<std::vector<TDesktop>> Found;
  auto Previous = std::exchange(OnDesktopsFound, [&](const std::vector<TDesktop> &Desktops) { Found = Desktops; });
  Discover(Options);
  RunEventsUntil([&] { return Found.has_value(); }, Options.Timeout + std::chrono::seconds(2));
  OnDesktopsFound = std::move(Previous);
  return Found.value_or(std::vector<TDesktop>{});
}

TConnectResult TDesktopLink::Connect(const TDesktop &Desktop) {
  if (fConnected)
    Leave();
  fLastName.reset();
  if (!fManager->PairManager(Desktop.Manager))
    return TConnectResult::crRefused;
  if (!fProfile->Connect(Desktop.Profile)) {
    fManager->UnPairManager(Desktop.Manager);
    return TConnectResult::crNoProfile;
  }
  fConnected = Desktop;
  return TConnectResult::crConnected;
}

std::optional<std::string> TDesktopLink::WaitForName(std::chrono::milliseconds Timeout) {
  RunEventsUntil([&] { return fLastName.has_value() || !fConnected; }, Timeout);
  return fLastName;
}

void TDesktopLink::LearnNames(std::vector<TDesktop> &Desktops, std::chrono::milliseconds Timeout) {
  for (auto &Desktop : Desktops) {
    if (Connect(Desktop) != TConnectResult::crConnected)
      continue;
    Desktop.Name = WaitForName(Timeout).value_or("");
    Leave();
  }
}

void TDesktopLink::ResourceReceived(const TRemoteResource &Resource) {
  if (Resource.Hint != cDesktopNameHint || Resource.Value.DataType != TResourceType::rtString)
    return;
  fLastName = Resource.Value.AsString();
  if (fConnected && Resource.FromProfile.ManagerIdentifier == fConnected->Manager.ManagerIdentifier)
    fConnected->Name = *fLastName;
  if (OnNameReceived)
    OnNameReceived(*fLastName);
}

TSendResult TDesktopLink::Send(const TSceneAction &Action) {
  if (!fConnected)
    return {};
  fBuffer.Clear();
  TScene::ActionToStream(Action, fBuffer);
  fBuffer.SetPosition(0);
  return fProfile->SendStream(fConnected->Profile, cSceneUpdateHint, fBuffer);
}

TConnectResult TDesktopLink::Reconnect(const TDesktop &Desktop, bool &SameDesktop) {
  SameDesktop = false;
  if (fConnected)
    Leave();
  fLastName.reset();
  // A desktop that restarted has a new identity: pair with whichever listens at the address.
  TTetheringManagerInfo Where = Desktop.Manager;
  Where.ManagerIdentifier.clear();
  if (!fManager->PairManager(Where))
    return TConnectResult::crRefused;
  for (const auto &Manager : fManager->PairedManagers()) {
    if (Manager.Address != Where.Address || Manager.TcpPort != Where.TcpPort)
      continue;
    for (auto &Found : DesktopsOf({Manager})) {
      if (!fProfile->Connect(Found.Profile)) {
        fManager->UnPairManager(Manager);
        return TConnectResult::crNoProfile;
      }
      SameDesktop = Manager.ManagerIdentifier == Desktop.Manager.ManagerIdentifier;
      Found.Name = Desktop.Name;
      fConnected = Found;
      return TConnectResult::crConnected;
    }
    fManager->UnPairManager(Manager);
  }
  return TConnectResult::crNoProfile;
}

std::uint32_t TDesktopLink::LastHandled() const { return fConnected ? fProfile->LastHandled(fConnected->Profile) : 0; }

std::string TDesktopLink::Explain(const TSendResult &Result) {
  switch (Result.Outcome) {
  case TSendOutcome::soNotSent:
    return "it was not sent: no connection to the desktop";
  case TSendOutcome::soNoAnswer:
    return "the desktop did not answer in time or the connection ended";
  case TSendOutcome::soQueued:
    return "it was sent without waiting for an answer";
  case TSendOutcome::soAnswered:
    break;
  }
  switch (Result.Status) {
  case TResourceStatus::rsApplied:
    return "the desktop applied it";
  case TResourceStatus::rsNotConnected:
    return "the desktop no longer knows this client's connection";
  case TResourceStatus::rsMalformed:
    return "the desktop could not read it";
  case TResourceStatus::rsFull:
    return "the desktop's drawing is full: clear it or undo first";
  case TResourceStatus::rsNotAllowed:
    return "the desktop does not allow it";
  case TResourceStatus::rsUnknownHint:
    return "the desktop does not take drawings of this kind";
  case TResourceStatus::rsFailed:
    return "the desktop failed while applying it";
  }
  return "the desktop gave an unknown answer";
}

void TDesktopLink::Unpair() {
  if (!fConnected)
    return;
  const TTetheringManagerInfo Manager = fConnected->Manager;
  fConnected.reset();
  fManager->UnPairManager(Manager);
}

void TDesktopLink::Leave() {
  if (!fConnected)
    return;
  fConnected.reset();
  // Closing every session without an unpair message: the desktop sees a lost connection.
  fManager->SetEnabled(false);
  fManager->SetEnabled(true);
}

void TDesktopLink::ConnectionEnded(const TTetheringManagerInfo &Manager) {
  if (!fConnected || Manager.ManagerIdentifier != fConnected->Manager.ManagerIdentifier)
    return;
  fConnected.reset();
  if (OnConnectionLost)
    OnConnectionLost();
}
