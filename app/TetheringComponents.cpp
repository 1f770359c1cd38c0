// SPDX-License-Identifier: GPL-3.0-or-later
// The tethering components turn the link's callbacks into their signals.
#include "TetheringComponents.h"

// Fills the callbacks inherited from the tethering classes with lambdas that emit the matching
// signal and drop the sender argument. Nothing is queued or copied here: each signal is emitted on
// the thread that raised the callback, with the reference it was given.
TTetheringManagerComponent::TTetheringManagerComponent(TTetheringSettings Settings, QObject *Parent)
    : QObject(Parent), TTetheringManager(std::move(Settings)) {
  OnUnPairManager = [this](TTetheringManager &, const TTetheringManagerInfo &Info) { emit UnPairManager(Info); };
  OnPairedManager = [this](TTetheringManager &, const TTetheringManagerInfo &Info) { emit PairedManager(Info); };
  OnLostConnection = [this](TTetheringManager &, const TTetheringManagerInfo &Info) { emit LostConnection(Info); };
  OnAdmissionCode = [this](TTetheringManager &, const std::optional<TPendingCode> &Code) { emit AdmissionCode(Code); };
  OnAdmitted = [this](TTetheringManager &, const TTetheringManagerInfo &Info) { emit Admitted(Info); };
}

TTetheringAppProfileComponent::TTetheringAppProfileComponent(TTetheringManagerComponent &AManager, QObject *Parent)
    : QObject(Parent), TTetheringAppProfile(AManager) {
  // A slot that needs Info after the emission must take its own copy, since only the reference is
  // passed on.
  OnAfterConnectProfile = [this](TTetheringAppProfile &, const TTetheringProfileInfo &Info) {
    emit AfterConnectProfile(Info);
  };
  OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
    emit ResourceReceived(Resource);
  };
}
