// SPDX-License-Identifier: GPL-3.0-or-later
// TTetheringManager: the calls of its owner, carried over to the communication thread.
#include "tether/TetheringManager.h"

#include "tether/LanAdapter.h"
#include "tether/TetherCore.h"

#include <future>

TTetheringManager::TTetheringManager(TTetheringSettings Settings)
    : fCore(std::make_unique<TTetheringManagerCore>(*this, std::move(Settings))) {
  fCore->Run([this] { fCore->Adapter().Start(); });
}

TTetheringManager::~TTetheringManager() = default;

std::string TTetheringManager::Text() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->Text;
}

void TTetheringManager::SetText(std::string Value) {
  const std::lock_guard Lock(fCore->Mutex);
  fCore->Text = std::move(Value);
}

std::string TTetheringManager::AllowedAdapters() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->AllowedAdapters;
}

void TTetheringManager::SetAllowedAdapters(std::string Value) {
  {
    const std::lock_guard Lock(fCore->Mutex);
    if (fCore->AllowedAdapters == Value)
      return; // restarting would drop every session for nothing
    fCore->AllowedAdapters = std::move(Value);
  }
  fCore->Run([this] { fCore->Adapter().Start(); });
}

bool TTetheringManager::Enabled() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->Enabled;
}

void TTetheringManager::SetEnabled(bool Value) {
  {
    const std::lock_guard Lock(fCore->Mutex);
    if (fCore->Enabled == Value)
      return;
    fCore->Enabled = Value;
  }
  fCore->Run([this] { fCore->Adapter().Start(); });
}

std::string TTetheringManager::Identifier() const { return IdToText(fCore->ManagerId); }

std::uint16_t TTetheringManager::DiscoveryPort() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->BoundDiscoveryPort;
}

std::uint16_t TTetheringManager::TcpPort() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->BoundTcpPort;
}

TTetheringProfileInfoList TTetheringManager::RemoteProfiles() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->RemoteProfiles;
}

TTetheringManagerInfoList TTetheringManager::PairedManagers() const {
  const std::lock_guard Lock(fCore->Mutex);
  return fCore->Paired;
}

void TTetheringManager::DiscoverManagers(const TDiscoveryOptions &Options) {
  fCore->Post([this, Options] { fCore->Adapter().Discover(Options); });
}

bool TTetheringManager::PairManager(const TTetheringManagerInfo &AManager) {
  if (fCore->OnCommThread()) {
    fCore->Adapter().Pair(AManager, nullptr);
    return false;
  }
  auto Reply = std::make_shared<std::promise<bool>>();
  auto Result = Reply->get_future();
  fCore->Post([this, AManager, Reply] { fCore->Adapter().Pair(AManager, Reply); });
  return Result.wait_for(fCore->Settings.Timeouts.Request) == std::future_status::ready && Result.get();
}

void TTetheringManager::UnPairManager(const TTetheringManagerInfo &AManager) {
  fCore->Run([this, Id = AManager.ManagerIdentifier] { fCore->Adapter().Unpair(Id); });
}

void TTetheringManager::SetAdmissionGate(std::shared_ptr<TAdmissionGate> Gate) {
  const std::lock_guard Lock(fCore->Mutex);
  fCore->Gate = std::move(Gate);
}

std::optional<TBoardChallenge> TTetheringManager::Challenge(const TTetheringManagerInfo &AManager) {
  if (fCore->OnCommThread())
    return std::nullopt;
  auto Reply = std::make_shared<std::promise<std::optional<TBoardChallenge>>>();
  auto Result = Reply->get_future();
  fCore->Post([this, Id = AManager.ManagerIdentifier, Reply] { fCore->Adapter().Challenge(Id, Reply); });
  if (Result.wait_for(fCore->Settings.Timeouts.Request) != std::future_status::ready)
    return std::nullopt;
  return Result.get();
}

TAdmitResult TTetheringManager::Admit(const TTetheringManagerInfo &AManager, const TAdmitRequest &Request) {
  if (fCore->OnCommThread())
    return {};
  auto Reply = std::make_shared<std::promise<TAdmitResult>>();
  auto Result = Reply->get_future();
  fCore->Post([this, Id = AManager.ManagerIdentifier, Request, Reply] { fCore->Adapter().Admit(Id, Request, Reply); });
  if (Result.wait_for(fCore->Settings.Timeouts.Request) != std::future_status::ready)
    return {};
  return Result.get();
}

TTetheringManagerInfoList TTetheringManager::WaitingManagers() const {
  TTetheringManagerInfoList Waiting;
  fCore->Run([&] { Waiting = fCore->Adapter().WaitingManagers(); });
  return Waiting;
}

TTetheringManagerInfoList TTetheringManager::AdmittedManagers() const {
  TTetheringManagerInfoList Admitted;
  fCore->Run([&] { Admitted = fCore->Adapter().AdmittedManagers(); });
  return Admitted;
}

TTetheringManagerInfoList TTetheringManager::EndSessionsOf(const QByteArray &DeviceId) {
  TTetheringManagerInfoList Ended;
  fCore->Run([&] { Ended = fCore->Adapter().EndSessionsOf(DeviceId); });
  return Ended;
}
