// SPDX-License-Identifier: GPL-3.0-or-later
// Raising the manager's and the profiles' events, each through CallHandler, so that a remote
// peer can never take the program down through a handler.
#include "tether/TetherEvents.h"

#include "tether/RemoteResource.h"
#include "tether/TetherCore.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

namespace {

using TManagerEvent = std::function<void(TTetheringManager &, const TTetheringManagerInfo &)> TTetheringManager::*;

// Member selects which of the manager's handlers to run, so events with the same signature share
// this code. Info is copied into the job, since the caller's reference may be gone by the time the
// manager's thread gets to it.
void RaiseAbout(TTetheringManagerCore &Core, const char *Event, TManagerEvent Member, const TTetheringManagerInfo &Info) {
  Core.RaiseManagerEvent(Event, [Member, Info](TTetheringManager &Manager) {
    // Looked up when the job runs, not when it was queued, so the handler set at that moment is
    // the one called. An empty one is skipped, as calling it would throw.
    if (const auto &Handler = Manager.*Member)
      Handler(Manager, Info);
  });
}

} // namespace

namespace TetherEvents {

void EndDiscovery(TTetheringManagerCore &Core, const TTetheringManagerInfoList &Found) {
  Core.RaiseManagerEvent("OnEndManagersDiscovery", [Found](TTetheringManager &Manager) {
    if (Manager.OnEndManagersDiscovery)
      Manager.OnEndManagersDiscovery(Manager, Found);
  });
}

void Paired(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager) {
  RaiseAbout(Core, "OnPairedManager", &TTetheringManager::OnPairedManager, Manager);
}

void Unpaired(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager) {
  RaiseAbout(Core, "OnUnPairManager", &TTetheringManager::OnUnPairManager, Manager);
}

void Lost(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager) {
  RaiseAbout(Core, "OnLostConnection", &TTetheringManager::OnLostConnection, Manager);
}

void Admitted(TTetheringManagerCore &Core, const TTetheringManagerInfo &Manager) {
  RaiseAbout(Core, "OnAdmitted", &TTetheringManager::OnAdmitted, Manager);
}

void AdmissionCode(TTetheringManagerCore &Core, const std::shared_ptr<std::atomic<bool>> &Waiting) {
  // exchange returns the earlier flag: the first of three quick calls sees false and queues a job,
  // the other two see true and return.
  if (Waiting->exchange(true))
    return;
  Core.RaiseManagerEvent("OnAdmissionCode", [Waiting, Gate = Core.Gate()](TTetheringManager &Manager) {
    // Must come before the codes are read. Cleared afterwards, a change falling between the read
    // and the store would find the flag set, queue nothing and go untold.
    Waiting->store(false); // a change from now on is told again
    const auto Codes = Gate ? Gate->PendingCodes() : std::vector<TPendingCode>{};
    // With no code pending the handler still runs and gets nullopt, which tells it that nothing is
    // left to show.
    if (Manager.OnAdmissionCode)
      Manager.OnAdmissionCode(Manager, Codes.empty() ? std::nullopt : std::make_optional(Codes.back()));
  });
}

void AfterConnect(TTetheringAppProfile &Profile, const TTetheringProfileInfo &Remote) {
  // Taken once into a local, so the test and the call below use the same handler even if another
  // is set meanwhile.
  const auto Handler = Profile.OnAfterConnectProfile.Get();
  CallHandler("OnAfterConnectProfile", [&] {
    if (Handler)
      Handler(Profile, Remote);
  });
}

TResourceStatus Received(TTetheringAppProfile &Profile, const TRemoteResource &Resource) {
  const auto Handler = Profile.OnResourceReceived.Get();
  // With no handler set nothing throws, so the resource keeps its initial rsApplied.
  const bool Returned = CallHandler("OnResourceReceived", [&] {
    if (Handler)
      Handler(Profile, Resource);
  });
  // A throw outweighs a refusal: a handler that calls Refuse(rsFull) and then throws is reported
  // as rsFailed.
  return Returned ? Resource.Status() : TResourceStatus::rsFailed;
}

} // namespace TetherEvents
