// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's admitted devices and board id, in <XDG config>/tolvane-desktop/admission.json.
#include "admission/DeviceStore.h"

#include "admission/AdmissionCrypto.h"
#include "admission/SecretFile.h"

#include <QJsonArray>
#include <QJsonObject>

using Admission::FromHex;
using Admission::ToHex;

namespace {

// What the desktop's file of admitted devices holds.
constexpr Admission::TSecretListShape cStoreShape{"board", "board id", "devices", "device", "id", "an id"};

} // namespace

// Loads without the lock, as no other thread can know the object yet. A file that fails the read
// or the shape check leaves an empty Root, so the store starts with no devices and a new board id.
TDeviceStore::TDeviceStore(QString Path) : fPath(std::move(Path)) {
  Admission::TSecretFileRead Read = fPath.isEmpty() ? Admission::TSecretFileRead{} : Admission::ReadSecretFile(fPath);
  if (!Read.Problem && !Read.Object.isEmpty())
    Read.Problem = Admission::WhyNotSecretList(Read.Object, cStoreShape);
  if (Read.Problem) {
    // Never overwritten: moved aside for the presenter to look at, and said at once.
    if (const auto Aside = Admission::KeepAside(fPath))
      fReadProblem = QStringLiteral("the admitted devices in %1 could not be read (%2): the file is kept as %3, "
                                    "and devices admitted before must enter a code again")
                         .arg(fPath, *Read.Problem, *Aside);
    else {
      fReadProblem = QStringLiteral("the admitted devices in %1 could not be read (%2), nor the file moved aside: "
                                    "it is left as it is, and devices admitted now are kept for this run only")
                         .arg(fPath, *Read.Problem);
      // Must be set before the Save at the end of the constructor, which would otherwise replace
      // the file just reported as left alone.
      fKeepOut = true;
    }
    Admission::SayOnStandardError(*fReadProblem);
    Read.Object = {};
  }
  const QJsonObject &Root = Read.Object;
  fBoardId = FromHex(Root.value(QStringLiteral("board")));
  for (const auto Entry : Root.value(QStringLiteral("devices")).toArray()) {
    const QJsonObject Device = Entry.toObject();
    // Only the exact role "watch" makes a watching device; an entry with no role, or with another
    // one, loads as a drawing device. Save follows the same rule and writes the role only for
    // watchers.
    TAdmittedDevice Item{FromHex(Device.value(QStringLiteral("id"))), Device.value(QStringLiteral("name")).toString(),
                         FromHex(Device.value(QStringLiteral("secret"))), FromHex(Device.value(QStringLiteral("certificate"))),
                         Device.value(QStringLiteral("role")).toString() == QLatin1String("watch")};
    fDevices[Item.Id] = Item;
  }
  // Clients file their secrets under the board id, so with a new id they find none for this
  // desktop. It is therefore saved at once, and after the devices are loaded, since Save writes
  // both.
  if (fBoardId.size() != Admission::cIdSize) {
    fBoardId = Admission::RandomBytes(Admission::cIdSize);
    // Save does not lock for itself but counts on its caller to hold fMutex; the constructor keeps
    // to that rule too.
    const std::lock_guard Lock(fMutex);
    Save();
  }
}

QString TDeviceStore::DefaultPath() {
  return Admission::ConfigFile(QStringLiteral("tolvane-desktop"), QStringLiteral("admission.json"));
}

QByteArray TDeviceStore::BoardId() const {
  const std::lock_guard Lock(fMutex);
  return fBoardId;
}

// Returns a copy made under the lock, so the caller can go on using it while other threads admit
// or forget devices.
std::optional<TAdmittedDevice> TDeviceStore::Find(const QByteArray &DeviceId) const {
  const std::lock_guard Lock(fMutex);
  const auto Found = fDevices.find(DeviceId);
  if (Found == fDevices.end())
    return std::nullopt;
  return Found->second;
}

std::vector<TAdmittedDevice> TDeviceStore::Devices() const {
  const std::lock_guard Lock(fMutex);
  std::vector<TAdmittedDevice> List;
  for (const auto &[Id, Device] : fDevices)
    List.push_back(Device);
  return List;
}

// Replaces the whole entry of a device already known. The file is written before the lock is
// released, so writes land in the order of the changes and an older list cannot overwrite a newer
// one.
void TDeviceStore::Admit(const TAdmittedDevice &Device) {
  const std::lock_guard Lock(fMutex);
  fDevices[Device.Id] = Device;
  Save();
}

bool TDeviceStore::Forget(const QByteArray &DeviceId) {
  const std::lock_guard Lock(fMutex);
  if (fDevices.erase(DeviceId) == 0)
    return false;
  Save();
  return true;
}

// The board id stays, so clients still recognise this desktop and offer their old secrets, for
// which the store no longer has a match.
void TDeviceStore::ForgetAll() {
  const std::lock_guard Lock(fMutex);
  fDevices.clear();
  Save();
}

// A failed write comes before the problem found at start. Once a write succeeds, fProblem is empty
// and the start's problem shows again, as fReadProblem is never cleared.
std::optional<QString> TDeviceStore::Problem() const {
  const std::lock_guard Lock(fMutex);
  return fProblem ? fProblem : fReadProblem;
}

void TDeviceStore::Save() {
  // Leaves fProblem as it is: nothing was tried, and for a file left in place fReadProblem already
  // tells the presenter.
  if (fPath.isEmpty() || fKeepOut)
    return;
  QJsonArray Devices;
  for (const auto &[Id, Device] : fDevices) {
    QJsonObject Entry{{QStringLiteral("id"), ToHex(Device.Id)},
                      {QStringLiteral("name"), Device.Name},
                      {QStringLiteral("secret"), ToHex(Device.Secret)},
                      {QStringLiteral("certificate"), ToHex(Device.Certificate)}};
    if (Device.Watching) // drawing devices' entries stay as older builds wrote them
      Entry.insert(QStringLiteral("role"), QStringLiteral("watch"));
    Devices.append(Entry);
  }
  const auto Error = Admission::WriteSecretFile(fPath, QJsonObject{{QStringLiteral("board"), ToHex(fBoardId)},
                                                                   {QStringLiteral("devices"), Devices}});
  // Set from every write, so the first success after a failure clears the message.
  fProblem = Error ? std::optional(QStringLiteral("cannot keep the admitted devices in %1: %2").arg(fPath, *Error))
                   : std::nullopt;
}
