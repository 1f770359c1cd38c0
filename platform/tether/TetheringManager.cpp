// SPDX-License-Identifier: GPL-3.0-or-later
// TTetheringManager: the calls of its owner, carried over to the communication thread.
#include "tether/TetheringManager.h"

#include "tether/LanAdapter.h"
#include "tether/TetherCore.h"

#include <future>

// Carries the owner's calls over to the core's communication thread, where the adapter does its
// work. Setters and listings go through Run, which comes back once the job is done, so a listing
// can fill a local variable. Pairing, challenge and admission post a job holding a shared promise
// and wait for it at most Timeouts.Request; called on the communication thread itself, they never
// wait. Construction adopts the adapter before starting it, and destruction shuts it down before
// stopping the thread.
TTetheringManager::TTetheringManager(TTetheringSettings Settings)
    : fCore(std::make_unique<TTetheringManagerCore>(*this, std::move(Settings))),
      fAdapter(std::make_unique<TLanAdapter>(*fCore)) {
  fCore->Adopt(*fAdapter);
  fCore->Run([this] { fAdapter->Start(); });
}

TTetheringManager::~TTetheringManager() {
  fCore->Run([this] { fAdapter->Shutdown(); });
  // The adapter's sockets and timers died on the communication thread inside Shutdown; no
  // job of the thread runs after this.
  fCore->StopThread();
  // The adapter was built on the core, so it goes while the core still exists.
  fAdapter.reset();
}

std::string TTetheringManager::Text() const { return fCore->Text(); }

void TTetheringManager::SetText(std::string Value) { fCore->SetText(std::move(Value)); }

std::string TTetheringManager::AllowedAdapters() const { return fCore->AllowedAdapters(); }

void TTetheringManager::SetAllowedAdapters(std::string Value) {
  // Restarting for the same value would drop every session for nothing.
  if (fCore->SetAllowedAdapters(std::move(Value)))
    fCore->Run([this] { fAdapter->Start(); });
}

bool TTetheringManager::Enabled() const { return fCore->Enabled(); }

void TTetheringManager::SetEnabled(bool Value) {
  // Start runs after switching off as well as on, whenever the core returns true.
  if (fCore->SetEnabled(Value))
    fCore->Run([this] { fAdapter->Start(); });
}

std::string TTetheringManager::Identifier() const { return IdToText(fCore->ManagerId); }

std::uint16_t TTetheringManager::DiscoveryPort() const { return fCore->BoundDiscoveryPort(); }

std::uint16_t TTetheringManager::TcpPort() const { return fCore->BoundTcpPort(); }

TTetheringProfileInfoList TTetheringManager::RemoteProfiles() const { return fCore->RemoteProfiles(); }

TTetheringManagerInfoList TTetheringManager::PairedManagers() const { return fCore->Paired(); }

void TTetheringManager::DiscoverManagers(const TDiscoveryOptions &Options) {
  // Options is copied because Post does not wait, and the caller's object may be gone when the job
  // runs.
  fCore->Post([this, Options] { fAdapter->Discover(Options); });
}

bool TTetheringManager::PairManager(const TTetheringManagerInfo &AManager) {
  // Waiting here would block the very thread that has to run the posted job, so the reply could
  // not come before the timeout.
  if (fCore->OnCommThread()) {
    fAdapter->Pair(AManager, nullptr);
    return false;
  }
  // Cleared before the job is posted, so that a reason left by an earlier attempt is not read as
  // this one's.
  fCore->SetPairingProblem(TPairingProblem::ppNone);
  // Shared with the job, which may still answer after this call has timed out and returned.
  auto Reply = std::make_shared<std::promise<bool>>();
  auto Result = Reply->get_future();
  fCore->Post([this, AManager, Reply] { fAdapter->Pair(AManager, Reply); });
  // get() would wait without limit, so it is reached only once the reply is ready. A timeout
  // returns false but does not cancel the posted job.
  return Result.wait_for(fCore->Settings.Timeouts.Request) == std::future_status::ready && Result.get();
}

TPairingProblem TTetheringManager::PairingProblem() const { return fCore->PairingProblem(); }

void TTetheringManager::UnPairManager(const TTetheringManagerInfo &AManager) {
  fCore->Run([this, Id = AManager.ManagerIdentifier] { fAdapter->Unpair(Id); });
}

void TTetheringManager::SetAdmissionGate(std::shared_ptr<TAdmissionGate> Gate) { fCore->SetGate(std::move(Gate)); }

std::optional<TBoardChallenge> TTetheringManager::Challenge(const TTetheringManagerInfo &AManager) {
  if (fCore->OnCommThread())
    return std::nullopt;
  auto Reply = std::make_shared<std::promise<std::optional<TBoardChallenge>>>();
  auto Result = Reply->get_future();
  fCore->Post([this, Id = AManager.ManagerIdentifier, Reply] { fAdapter->Challenge(Id, Reply); });
  if (Result.wait_for(fCore->Settings.Timeouts.Request) != std::future_status::ready)
    return std::nullopt;
  return Result.get();
}

TAdmitResult TTetheringManager::Admit(const TTetheringManagerInfo &AManager, const TAdmitRequest &Request) {
  if (fCore->OnCommThread())
    return {};
  auto Reply = std::make_shared<std::promise<TAdmitResult>>();
  auto Result = Reply->get_future();
  // The identifier and Request are captured by value, as the job can outlast a caller that timed
  // out.
  fCore->Post([this, Id = AManager.ManagerIdentifier, Request, Reply] { fAdapter->Admit(Id, Request, Reply); });
  if (Result.wait_for(fCore->Settings.Timeouts.Request) != std::future_status::ready)
    return {};
  return Result.get();
}

TTetheringManagerInfoList TTetheringManager::WaitingManagers() const {
  TTetheringManagerInfoList Waiting;
  // Capturing the local by reference works only because Run waits; with Post the job could write
  // to a dead variable.
  fCore->Run([&] { Waiting = fAdapter->WaitingManagers(); });
  return Waiting;
}

TTetheringManagerInfoList TTetheringManager::AdmittedManagers() const {
  TTetheringManagerInfoList Admitted;
  fCore->Run([&] { Admitted = fAdapter->AdmittedManagers(); });
  return Admitted;
}

QByteArray TTetheringManager::AdmittedDevice(const std::string &ManagerIdentifier) const {
  QByteArray Device;
  fCore->Run([&] { Device = fAdapter->DeviceOf(ManagerIdentifier); });
  return Device;
}

TTetheringManagerInfoList TTetheringManager::EndSessionsOf(const QByteArray &DeviceId) {
  TTetheringManagerInfoList Ended;
  fCore->Run([&] { Ended = fAdapter->EndSessionsOf(DeviceId); });
  return Ended;
}
