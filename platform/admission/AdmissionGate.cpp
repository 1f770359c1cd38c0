// SPDX-License-Identifier: GPL-3.0-or-later
// Codes, answers, proofs and the bounds on guessing.
#include "admission/AdmissionGate.h"

const char *AdmissionStatusName(TAdmissionStatus Status) {
  switch (Status) {
  case TAdmissionStatus::asAdmitted:
    return "admitted";
  case TAdmissionStatus::asCodeShown:
    return "code shown";
  case TAdmissionStatus::asWrongCode:
    return "wrong code";
  case TAdmissionStatus::asHeldOff:
    return "held off";
  case TAdmissionStatus::asUnknownDevice:
    return "unknown device";
  case TAdmissionStatus::asNoCodePending:
    return "no code pending";
  case TAdmissionStatus::asBusy:
    return "busy";
  case TAdmissionStatus::asWrongProof:
    return "wrong proof";
  }
  return "unknown status";
}

TAdmissionGate::TAdmissionGate(TDeviceStore &Store, TAdmissionLimits Limits, TClock Now)
    : fStore(Store), fLimits(Limits), fNow(std::move(Now)) {}

void TAdmissionGate::SetFixedCode(QString Code) {
  const std::lock_guard Lock(fMutex);
  fFixedCode = std::move(Code);
}

bool TAdmissionGate::HeldOff(const QString &Address, std::chrono::steady_clock::time_point Now) {
  const auto Found = fSources.find(Address);
  return Found != fSources.end() && Found->second.HeldUntil > Now;
}

bool TAdmissionGate::Wrong(const QString &Address, std::chrono::steady_clock::time_point Now) {
  // Bounded bookkeeping: sources with nothing against them are dropped first.
  constexpr std::size_t cMaxSources = 4096;
  if (fSources.size() >= cMaxSources && fSources.count(Address) == 0)
    std::erase_if(fSources, [&](const auto &Entry) { return Entry.second.HeldUntil <= Now; });
  auto &Source = fSources[Address];
  if (++Source.Wrong < fLimits.MaxWrong)
    return false;
  Source = {0, Now + fLimits.HoldOff};
  if (fAttempt && fAttempt->Address == Address)
    fAttempt.reset();
  return true;
}

void TAdmissionGate::DropExpired(std::chrono::steady_clock::time_point Now) {
  if (fAttempt && fAttempt->Expires <= Now)
    fAttempt.reset();
}

TAdmissionGate::TAnswer TAdmissionGate::Ask(const QString &Address, const QByteArray &DeviceId, const QString &Name) {
  if (fOpenBoard)
    return {TAdmissionStatus::asAdmitted};
  const std::lock_guard Lock(fMutex);
  const auto Now = fNow();
  DropExpired(Now);
  if (HeldOff(Address, Now))
    return {TAdmissionStatus::asHeldOff};
  if (fAttempt && fAttempt->DeviceId == DeviceId && fAttempt->Address == Address)
    return {TAdmissionStatus::asCodeShown, fLimits.MaxWrong - fSources[Address].Wrong};
  // One code on the screen at a time; a newcomer from the same address replaces its own.
  if (fAttempt && fAttempt->Address != Address)
    return {TAdmissionStatus::asBusy};
  fAttempt = TAttempt{Address, DeviceId, Name, fFixedCode.isEmpty() ? Admission::NewCode() : fFixedCode,
                      Now + fLimits.CodeLife};
  return {TAdmissionStatus::asCodeShown, fLimits.MaxWrong - fSources[Address].Wrong};
}

TAdmissionGate::TAnswer TAdmissionGate::AnswerCode(const QString &Address, const Admission::TExchange &Exchange,
                                                   const QByteArray &Proof) {
  if (fOpenBoard)
    return {TAdmissionStatus::asAdmitted};
  TAdmittedDevice Admitted;
  {
    const std::lock_guard Lock(fMutex);
    const auto Now = fNow();
    DropExpired(Now);
    if (HeldOff(Address, Now))
      return {TAdmissionStatus::asHeldOff};
    if (!fAttempt || fAttempt->DeviceId != Exchange.DeviceId || fAttempt->Address != Address)
      return {TAdmissionStatus::asNoCodePending};
    const QByteArray Secret = Admission::SecretFromCode(fAttempt->Code, Exchange);
    if (!Admission::SameBytes(Admission::CodeProof(Secret, Exchange), Proof)) {
      if (Wrong(Address, Now))
        return {TAdmissionStatus::asHeldOff};
      return {TAdmissionStatus::asWrongCode, fLimits.MaxWrong - fSources[Address].Wrong};
    }
    Admitted = {Exchange.DeviceId, fAttempt->Name, Secret};
    fAttempt.reset();
    fSources.erase(Address);
  }
  fStore.Admit(Admitted);
  return {TAdmissionStatus::asAdmitted};
}

TAdmissionGate::TAnswer TAdmissionGate::Prove(const QString &Address, const Admission::TExchange &Exchange,
                                              const QByteArray &Proof) {
  if (fOpenBoard)
    return {TAdmissionStatus::asAdmitted};
  const auto Device = fStore.Find(Exchange.DeviceId);
  const std::lock_guard Lock(fMutex);
  const auto Now = fNow();
  if (HeldOff(Address, Now))
    return {TAdmissionStatus::asHeldOff};
  if (!Device)
    return {TAdmissionStatus::asUnknownDevice};
  if (!Admission::SameBytes(Admission::SessionProof(Device->Secret, Exchange), Proof))
    return {Wrong(Address, Now) ? TAdmissionStatus::asHeldOff : TAdmissionStatus::asWrongProof};
  return {TAdmissionStatus::asAdmitted};
}

std::optional<TPendingCode> TAdmissionGate::Pending() {
  const std::lock_guard Lock(fMutex);
  DropExpired(fNow());
  if (!fAttempt)
    return std::nullopt;
  return TPendingCode{fAttempt->Name, fAttempt->Code, fAttempt->Address};
}
