// SPDX-License-Identifier: GPL-3.0-or-later
// Codes, answers, proofs and the bounds on guessing.
#include "admission/AdmissionGate.h"

#include "admission/CodeExchange.h"

#include <algorithm>
#include <utility>

TAdmissionGate::TAdmissionGate(TDeviceStore &Store, TAdmissionLimits Limits, TClock Now)
    : fStore(Store), fLimits(Limits), fNow(std::move(Now)), fGlobalWrong(Limits.WrongBurst) {}

void TAdmissionGate::SetFixedCode(QString Code) {
  const std::lock_guard Lock(fMutex);
  fFixedCode = std::move(Code);
}

bool TAdmissionGate::HeldOff(const QString &Address, std::chrono::steady_clock::time_point Now) {
  const auto Found = fSources.find(Address);
  return Found != fSources.end() && Found->second.HeldUntil > Now;
}

bool TAdmissionGate::GlobalWrongLeft(std::chrono::steady_clock::time_point Now) {
  if (!fRefilled)
    fRefilled = Now;
  const auto Refill = std::max<std::chrono::milliseconds::rep>(fLimits.WrongRefill.count(), 1);
  const auto Since = std::chrono::duration_cast<std::chrono::milliseconds>(Now - *fRefilled).count();
  if (Since > 0) {
    fGlobalWrong = std::min<double>(fLimits.WrongBurst, fGlobalWrong + static_cast<double>(Since) / static_cast<double>(Refill));
    fRefilled = Now;
  }
  return fGlobalWrong >= 1;
}

bool TAdmissionGate::TakeGlobalWrong(std::chrono::steady_clock::time_point Now) {
  if (!GlobalWrongLeft(Now))
    return false;
  fGlobalWrong -= 1;
  return true;
}

std::vector<TAdmissionGate::TAttempt>::iterator TAdmissionGate::AttemptOf(const QByteArray &DeviceId) {
  return std::find_if(fAttempts.begin(), fAttempts.end(), [&](const TAttempt &Attempt) { return Attempt.DeviceId == DeviceId; });
}

TAdmissionGate::TSource &TAdmissionGate::SourceOf(const QString &Address, std::chrono::steady_clock::time_point Now) {
  // Bounded bookkeeping: sources with nothing against them are dropped first.
  constexpr std::size_t cMaxSources = 4096;
  if (fSources.size() >= cMaxSources && fSources.count(Address) == 0)
    std::erase_if(fSources, [&](const auto &Entry) { return Entry.second.HeldUntil <= Now; });
  return fSources[Address];
}

bool TAdmissionGate::HoldIfSpent(const QString &Address, std::chrono::steady_clock::time_point Now) {
  auto &Source = SourceOf(Address, Now);
  if (Source.Wrong < fLimits.MaxWrong)
    return false;
  Source = {0, Now + fLimits.HoldOff};
  std::erase_if(fAttempts, [&](const TAttempt &Attempt) { return Attempt.Address == Address; });
  return true;
}

bool TAdmissionGate::Wrong(const QString &Address, std::chrono::steady_clock::time_point Now) {
  ++SourceOf(Address, Now).Wrong;
  return HoldIfSpent(Address, Now);
}

void TAdmissionGate::DropExpired(std::chrono::steady_clock::time_point Now) {
  std::erase_if(fAttempts, [&](const TAttempt &Attempt) { return Attempt.Expires <= Now; });
}

TAdmissionGate::TAnswer TAdmissionGate::Ask(const QString &Address, const QByteArray &DeviceId, const QString &Name) {
  if (fOpenBoard)
    return {TAdmissionStatus::asAdmitted};
  // A code never takes over a device that is admitted: whoever reads it off the screen
  // could otherwise replace that device's secret. The presenter forgets the device first.
  const bool Known = fStore.Find(DeviceId).has_value();
  const std::lock_guard Lock(fMutex);
  const auto Now = fNow();
  DropExpired(Now);
  if (HeldOff(Address, Now))
    return {TAdmissionStatus::asHeldOff};
  if (Known)
    return {TAdmissionStatus::asBusy};
  const int Left = fLimits.MaxWrong - (fSources.count(Address) != 0 ? fSources[Address].Wrong : 0);
  if (const auto Own = AttemptOf(DeviceId); Own != fAttempts.end())
    return Own->Address == Address ? TAnswer{TAdmissionStatus::asCodeShown, Left} : TAnswer{TAdmissionStatus::asBusy};
  // One attempt per address: a newcomer from the same address replaces its own, never
  // another device's.
  std::erase_if(fAttempts, [&](const TAttempt &Attempt) { return Attempt.Address == Address; });
  if (fAttempts.size() >= std::max<std::size_t>(fLimits.MaxAttempts, 1)) {
    // Full: the oldest attempt that was answered goes first (a person reading a code has not
    // answered yet), else the oldest one shown for long enough to have been read.
    auto Victim = std::find_if(fAttempts.begin(), fAttempts.end(), [](const TAttempt &Attempt) { return Attempt.Answers > 0; });
    if (Victim == fAttempts.end() && fAttempts.front().Expires - fLimits.CodeLife + fLimits.MinShown <= Now)
      Victim = fAttempts.begin();
    if (Victim == fAttempts.end())
      return {TAdmissionStatus::asBusy};
    fAttempts.erase(Victim);
  }
  fAttempts.push_back({Address, DeviceId, Name, fFixedCode.isEmpty() ? Admission::NewCode() : fFixedCode,
                       Now + fLimits.CodeLife});
  return {TAdmissionStatus::asCodeShown, Left};
}

TAdmissionGate::TExchanged TAdmissionGate::ExchangeCode(const QString &Address, const Admission::TExchange &Exchange,
                                                         const QByteArray &Share) {
  if (fOpenBoard)
    return {{TAdmissionStatus::asAdmitted}};
  const bool Known = fStore.Find(Exchange.DeviceId).has_value();
  const std::lock_guard Lock(fMutex);
  const auto Now = fNow();
  DropExpired(Now);
  if (HeldOff(Address, Now))
    return {{TAdmissionStatus::asHeldOff}};
  const auto Attempt = AttemptOf(Exchange.DeviceId);
  if (Attempt == fAttempts.end() || Attempt->Address != Address)
    return {{TAdmissionStatus::asNoCodePending}};
  if (Known) {
    fAttempts.erase(Attempt); // admitted meanwhile through another session
    return {{TAdmissionStatus::asBusy}};
  }
  // Exchanges never confirmed were guesses too: their tries may be spent already.
  if (HoldIfSpent(Address, Now))
    return {{TAdmissionStatus::asHeldOff}};
  // Every exchange may be a guess: none is made while the budget is spent. Its try is taken
  // now and given back only by the right confirmation.
  ++Attempt->Answers;
  if (!TakeGlobalWrong(Now))
    return {{TAdmissionStatus::asHeldOff}};
  auto &Source = SourceOf(Address, Now);
  ++Source.Wrong;
  const int Left = fLimits.MaxWrong - Source.Wrong;
  Attempt->Open.reset();
  const auto Desktop = Admission::TCodeExchange::Start(Admission::TCodeExchange::TRole::crDesktop, Attempt->Code, Exchange);
  if (!Desktop || !Desktop->Finish(Share))
    return {{HoldIfSpent(Address, Now) ? TAdmissionStatus::asHeldOff : TAdmissionStatus::asWrongCode, Left}};
  Attempt->Open = TOpenExchange{Exchange.ListenerNonce, Exchange.ClientNonce, Desktop->PeerConfirmation(),
                                Desktop->Secret(), Exchange.ClientCertificate};
  return {{TAdmissionStatus::asCodeExchanged, Left}, Desktop->Share(), Desktop->Confirmation()};
}

TAdmissionGate::TAnswer TAdmissionGate::ConfirmCode(const QString &Address, const Admission::TExchange &Exchange,
                                                    const QByteArray &Confirmation) {
  if (fOpenBoard)
    return {TAdmissionStatus::asAdmitted};
  const bool Known = fStore.Find(Exchange.DeviceId).has_value();
  TAdmittedDevice Admitted;
  {
    const std::lock_guard Lock(fMutex);
    const auto Now = fNow();
    DropExpired(Now);
    if (HeldOff(Address, Now))
      return {TAdmissionStatus::asHeldOff};
    const auto Attempt = AttemptOf(Exchange.DeviceId);
    if (Attempt == fAttempts.end() || Attempt->Address != Address || !Attempt->Open ||
        Attempt->Open->ListenerNonce != Exchange.ListenerNonce || Attempt->Open->ClientNonce != Exchange.ClientNonce)
      return {TAdmissionStatus::asNoCodePending};
    if (Known) {
      fAttempts.erase(Attempt);
      return {TAdmissionStatus::asBusy};
    }
    const auto Open = *std::exchange(Attempt->Open, std::nullopt);
    if (!Admission::SameBytes(Open.Expected, Confirmation)) {
      if (HoldIfSpent(Address, Now))
        return {TAdmissionStatus::asHeldOff};
      return {TAdmissionStatus::asWrongCode, fLimits.MaxWrong - SourceOf(Address, Now).Wrong};
    }
    fGlobalWrong = std::min<double>(fLimits.WrongBurst, fGlobalWrong + 1);
    Admitted = {Exchange.DeviceId, Attempt->Name, Open.Secret, Open.Certificate};
    fAttempts.erase(Attempt);
    fSources.erase(Address);
  }
  fStore.Admit(Admitted);
  return {TAdmissionStatus::asAdmitted};
}

TAdmissionGate::TAnswer TAdmissionGate::Prove(const QString &Address, const Admission::TExchange &Exchange,
                                              const QByteArray &Proof) {
  if (fOpenBoard)
    return {TAdmissionStatus::asAdmitted};
  // A proof is checked against a 32-byte secret, which no budget of guesses comes near: wrong
  // proofs hold off only their own address, so that no stranger can keep admitted devices out.
  const auto Device = fStore.Find(Exchange.DeviceId);
  const std::lock_guard Lock(fMutex);
  const auto Now = fNow();
  if (HeldOff(Address, Now))
    return {TAdmissionStatus::asHeldOff};
  if (!Device)
    return {TAdmissionStatus::asUnknownDevice};
  // Checked before the proof: a device whose certificate changed is turned away in words,
  // whether or not it still holds the secret; nothing is tested against the secret.
  const bool Pinned = !Device->Certificate.isEmpty();
  if (Pinned && !Admission::SameBytes(Device->Certificate, Exchange.ClientCertificate))
    return {TAdmissionStatus::asCertificateChanged};
  if (!Admission::SameBytes(Admission::SessionProof(Device->Secret, Exchange), Proof))
    return {Wrong(Address, Now) ? TAdmissionStatus::asHeldOff : TAdmissionStatus::asWrongProof};
  if (!Pinned && !Exchange.ClientCertificate.isEmpty()) {
    auto Kept = *Device;
    Kept.Certificate = Exchange.ClientCertificate;
    fStore.Admit(Kept);
  }
  return {TAdmissionStatus::asAdmitted};
}

std::optional<TPendingCode> TAdmissionGate::Pending() {
  const std::lock_guard Lock(fMutex);
  DropExpired(fNow());
  if (fAttempts.empty())
    return std::nullopt;
  const auto &Newest = fAttempts.back();
  return TPendingCode{Newest.Name, Newest.Code, Newest.Address, Newest.DeviceId};
}

std::vector<TPendingCode> TAdmissionGate::PendingCodes() {
  const std::lock_guard Lock(fMutex);
  DropExpired(fNow());
  std::vector<TPendingCode> Codes;
  for (const auto &Attempt : fAttempts)
    Codes.push_back({Attempt.Name, Attempt.Code, Attempt.Address, Attempt.DeviceId});
  return Codes;
}

bool TAdmissionGate::Withdraw(const QByteArray &DeviceId) {
  const std::lock_guard Lock(fMutex);
  return std::erase_if(fAttempts, [&](const TAttempt &Attempt) { return Attempt.DeviceId == DeviceId; }) > 0;
}
