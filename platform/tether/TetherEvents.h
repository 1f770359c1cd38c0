// SPDX-License-Identifier: GPL-3.0-or-later
// The manager's and its profiles' events as the LAN side raises them: the one place that
// knows their handler members, so that the LAN side needs neither class. Internal to the
// tethering layer.
#pragma once

#include "admission/AdmissionGate.h"
#include "tether/TetherTypes.h"

#include <atomic>
#include <memory>
#include <optional>

class TRemoteResource;
class TTetheringAppProfile;
class TTetheringManagerCore;

namespace TetherEvents {

// Raised on the manager's thread.
void EndDiscovery(TTetheringManagerCore &Core, const TTetheringManagerInfoList &Found);
void Paired(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager);
void Unpaired(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager);
void Lost(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager);
void Admitted(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager);
/// The codes on show changed: told with the newest as it is when the handler runs. While
/// one telling waits (Waiting is set), another is not queued: asks come faster than a window
/// can show them, and each would hold memory and the manager's thread until it ran.
void AdmissionCode(TTetheringManagerCore &Core, const std::shared_ptr<std::atomic<bool>> &Waiting);

/// Raised on the calling thread, the communication thread, as the profile's contract says.
void AfterConnect(TTetheringAppProfile &Profile, const TTetheringProfileInfo &Remote);
/// Runs the profile's handler of Resource: the status it left, rsFailed when it threw.
[[nodiscard]] TResourceStatus Received(TTetheringAppProfile &Profile, const TRemoteResource &Resource);

} // namespace TetherEvents
