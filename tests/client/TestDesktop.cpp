#include "TestDesktop.h"

TTestDesktop::TTestDesktop(std::string Name)
    : fManager(TTetheringSettings::Loopback()), fProfile(fManager), fName(std::move(Name)) {
  fManager.SetText("TetheringManager");
  fProfile.SetText("TetheringAppProfile");
  fProfile.SetGroup("Tolvane");
  fProfile.OnAfterConnectProfile = [this](TTetheringAppProfile &Sender, const TTetheringProfileInfo &Profile) {
    ++fConnects;
    Sender.SendString(Profile, "DesktopName", fName);
  };
  fProfile.OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
    if (Resource.Hint != "SceneUpdate" || Resource.Value.DataType != TResourceType::rtStream)
      return;
    TSceneAction Action;
    TScene::ActionFromStream(Action, Resource.Value.AsStream());
    Received.push_back(std::move(Action));
  };
  fManager.OnUnPairManager = [this](TTetheringManager &, const TTetheringManagerInfo &) { ++Unpairs; };
}

TDiscoveryOptions TTestDesktop::Discovery() const {
  TDiscoveryOptions Options;
  Options.Broadcast = false;
  Options.Targets = {{"127.0.0.1", DiscoveryPort()}};
  Options.Timeout = std::chrono::milliseconds(300);
  return Options;
}
