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

bool TDesktopLink::Send(const TSceneAction &Action) {
  if (!fConnected)
    return false;
  fBuffer.Clear();
  TScene::ActionToStream(Action, fBuffer);
  fBuffer.SetPosition(0);
  return fProfile->SendStream(fConnected->Profile, cSceneUpdateHint, fBuffer);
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
