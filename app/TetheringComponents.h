// The tethering layer's manager and app profile as components a form definition can name,
// configure and bind events on.
#pragma once

#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"
#include "ui/Component.h"

#include <memory>

/// Events of the tethering components as forms bind them: Sender is the component.
using TUnPairManagerEvent = std::function<void(TObject &Sender, const TTetheringManagerInfo &AManagerInfo)>;
using TProfileInfoEvent = std::function<void(TObject &Sender, const TTetheringProfileInfo &AProfileInfo)>;
using TResourceReceivedEvent = std::function<void(TObject &Sender, const TRemoteResource &AResource)>;

/// A TTetheringManager owned by a form. Settings: Text, AllowedAdapters, Enabled. Event:
/// OnUnPairManager (on the main thread).
class TTetheringManagerComponent final : public TComponent, public TTetheringManager {
public:
  /// Settings says where the manager listens: the documented defaults, or test ports.
  explicit TTetheringManagerComponent(TTetheringSettings Settings = {});

  void SetProperty(std::string_view Name, const TPropertyValue &Value) override;
  void SetEvent(std::string_view Name, const TPublishedHandler &Handler) override;
};

/// A TTetheringAppProfile owned by a form. Settings: Manager (the name of a
/// TTetheringManagerComponent of the same form, set first), Text, Group. Events:
/// OnAfterConnectProfile (on the communication thread) and OnResourceReceived (on the main
/// thread).
class TTetheringAppProfileComponent final : public TComponent {
public:
  TTetheringAppProfileComponent();
  ~TTetheringAppProfileComponent() override;

  /// The profile; EFormError before Manager was set.
  [[nodiscard]] TTetheringAppProfile &Profile() const;

  void SetProperty(std::string_view Name, const TPropertyValue &Value) override;
  void SetEvent(std::string_view Name, const TPublishedHandler &Handler) override;

private:
  std::unique_ptr<TTetheringAppProfile> fProfile;
};
