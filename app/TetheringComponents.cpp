#include "TetheringComponents.h"

#include "ui/Form.h"
#include "ui/HandlerErrors.h"

TTetheringManagerComponent::TTetheringManagerComponent(TTetheringSettings Settings)
    : TTetheringManager(std::move(Settings)) {}

void TTetheringManagerComponent::SetProperty(std::string_view Name, const TPropertyValue &Value) {
  if (Name == "Text")
    SetText(AsString(Name, Value));
  else if (Name == "AllowedAdapters")
    SetAllowedAdapters(AsString(Name, Value));
  else if (Name == "Enabled")
    SetEnabled(AsBoolean(Name, Value));
  else
    TComponent::SetProperty(Name, Value);
}

void TTetheringManagerComponent::SetEvent(std::string_view Name, const TPublishedHandler &Handler) {
  if (Name != "OnUnPairManager") {
    TComponent::SetEvent(Name, Handler);
    return;
  }
  TUnPairManagerEvent Event;
  AssignEvent(Event, Name, Handler);
  OnUnPairManager = [this, Event](TTetheringManager &, const TTetheringManagerInfo &AManagerInfo) {
    CallEvent(Event, *this, "OnUnPairManager", *this, AManagerInfo);
  };
}

TTetheringAppProfileComponent::TTetheringAppProfileComponent() = default;
TTetheringAppProfileComponent::~TTetheringAppProfileComponent() = default;

TTetheringAppProfile &TTetheringAppProfileComponent::Profile() const {
  if (!fProfile)
    throw EFormError(Name() + ": the profile has no Manager");
  return *fProfile;
}

void TTetheringAppProfileComponent::SetProperty(std::string_view Name, const TPropertyValue &Value) {
  if (Name == "Manager") {
    const std::string &ManagerName = AsString(Name, Value);
    auto *Manager = Owner() ? dynamic_cast<TTetheringManagerComponent *>(Owner()->FindComponent(ManagerName)) : nullptr;
    if (Manager == nullptr)
      throw EFormError(this->Name() + ".Manager: no tethering manager \"" + ManagerName + "\" listed before it");
    if (fProfile)
      throw EFormError(this->Name() + ".Manager: the manager is set once");
    fProfile = std::make_unique<TTetheringAppProfile>(*Manager);
  } else if (Name == "Text") {
    Profile().SetText(AsString(Name, Value));
  } else if (Name == "Group") {
    Profile().SetGroup(AsString(Name, Value));
  } else {
    TComponent::SetProperty(Name, Value);
  }
}

void TTetheringAppProfileComponent::SetEvent(std::string_view Name, const TPublishedHandler &Handler) {
  if (Name == "OnAfterConnectProfile") {
    TProfileInfoEvent Event;
    AssignEvent(Event, Name, Handler);
    Profile().OnAfterConnectProfile = [this, Event](TTetheringAppProfile &, const TTetheringProfileInfo &AProfileInfo) {
      CallEvent(Event, *this, "OnAfterConnectProfile", *this, AProfileInfo);
    };
  } else if (Name == "OnResourceReceived") {
    TResourceReceivedEvent Event;
    AssignEvent(Event, Name, Handler);
    Profile().OnResourceReceived = [this, Event](TTetheringAppProfile &, const TRemoteResource &AResource) {
      CallEvent(Event, *this, "OnResourceReceived", *this, AResource);
    };
  } else {
    TComponent::SetEvent(Name, Handler);
  }
}
