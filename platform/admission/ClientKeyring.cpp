// SPDX-License-Identifier: GPL-3.0-or-later
// The client's device id and secrets, in <XDG config>/tolvane/admission.json.
#include "admission/ClientKeyring.h"

#include "admission/AdmissionCrypto.h"
#include "admission/SecretFile.h"

#include <QJsonArray>
#include <QJsonObject>

#include <iterator>

using Admission::FromHex;
using Admission::ToHex;

namespace {

// What a device's file of secrets holds.
constexpr Admission::TSecretListShape cKeyringShape{"device", "device id", "desktops", "desktop", "board", "a board id"};

} // namespace

// A first run and an unreadable file both go on with an empty Root, so both end with a fresh
// device id and no desktops. They differ in whether Save may write to fPath afterwards.
TClientKeyring::TClientKeyring(QString Path) : fPath(std::move(Path)) {
  Admission::TSecretFileRead Read = fPath.isEmpty() ? Admission::TSecretFileRead{} : Admission::ReadSecretFile(fPath);
  // An object with nothing in it is not held against the shape: it counts as a keyring still to be
  // filled, not as a damaged one.
  if (!Read.Problem && !Read.Object.isEmpty())
    Read.Problem = Admission::WhyNotSecretList(Read.Object, cKeyringShape);
  if (Read.Problem) {
    // Never overwritten: moved aside and said; when it cannot be moved, nothing is kept.
    if (const auto Aside = Admission::KeepAside(fPath)) {
      Admission::SayOnStandardError(QStringLiteral("this device's secrets in %1 could not be read (%2): the file is "
                                                   "kept as %3, and desktops will ask for a code again")
                                        .arg(fPath, *Read.Problem, *Aside));
    } else {
      // Set before the size check below calls Save for the new id, which would otherwise write
      // over the file left in place. Save then returns before it touches fProblem, so the reason
      // set here stays readable for the whole run.
      fKeepOut = true;
      fProblem = QStringLiteral("%1, and it could not be moved aside").arg(*Read.Problem);
      Admission::SayOnStandardError(QStringLiteral("this device's secrets in %1 could not be read (%2), nor the file "
                                                   "moved aside: it is left as it is")
                                        .arg(fPath, *Read.Problem));
    }
    // An object can parse and still fail the shape check. Emptying it keeps such half-right
    // contents from being loaded below.
    Read.Object = {};
  }
  const QJsonObject &Root = Read.Object;
  fDeviceId = FromHex(Root.value(QStringLiteral("device")));
  for (const auto Entry : Root.value(QStringLiteral("desktops")).toArray()) {
    const QJsonObject Desktop = Entry.toObject();
    const QByteArray Board = FromHex(Desktop.value(QStringLiteral("board")));
    // Entries are keyed by board id, so when two in the file carry the same id the later one
    // replaces the earlier.
    fBoards[Board] = {Desktop.value(QStringLiteral("name")).toString(), FromHex(Desktop.value(QStringLiteral("secret"))),
                      FromHex(Desktop.value(QStringLiteral("certificate")))};
  }
  // This comes after the desktops are loaded because Save writes the whole of fBoards: run
  // earlier, it would drop the entries not yet read. Saving at once lets the next run find the
  // same id.
  if (fDeviceId.size() != Admission::cIdSize) {
    fDeviceId = Admission::RandomBytes(Admission::cIdSize);
    Save();
  }
}

QString TClientKeyring::DefaultPath() { return Admission::ConfigFile(QStringLiteral("tolvane"), QStringLiteral("admission.json")); }

std::optional<QByteArray> TClientKeyring::SecretFor(const QByteArray &BoardId) const {
  const auto Found = fBoards.find(BoardId);
  if (Found == fBoards.end())
    return std::nullopt;
  return Found->second.Secret;
}

// Empty has two meanings here: the board is unknown, or it was kept without a certificate.
// SecretFor tells them apart, as it returns nothing only for an unknown board.
QByteArray TClientKeyring::CertificateFor(const QByteArray &BoardId) const {
  const auto Found = fBoards.find(BoardId);
  return Found == fBoards.end() ? QByteArray() : Found->second.Certificate;
}

// Replaces the whole entry of a board already known, its pinned certificate included, so the
// caller passes all three values of the new admission.
void TClientKeyring::Remember(const QByteArray &BoardId, const QString &DesktopName, const QByteArray &Secret,
                              const QByteArray &Certificate) {
  fBoards[BoardId] = {DesktopName, Secret, Certificate};
  Save();
}

void TClientKeyring::PinCertificate(const QByteArray &BoardId, const QByteArray &Certificate) {
  const auto Found = fBoards.find(BoardId);
  // A certificate already kept stays: pinning fills a gap once, and only Remember puts another in
  // its place. Without the second test, a later certificate could quietly replace the one the
  // device was admitted by.
  if (Found == fBoards.end() || !Found->second.Certificate.isEmpty())
    return;
  Found->second.Certificate = Certificate;
  Save();
}

// Names need not be unique, as entries are told apart by board id. With two desktops named
// "Office" and one named "Lab", Forget("Office") removes two and returns 2.
int TClientKeyring::Forget(const QString &DesktopName) {
  const auto Gone = std::erase_if(fBoards, [&](const auto &Entry) { return DesktopName.isEmpty() || Entry.second.Name == DesktopName; });
  if (Gone > 0)
    Save();
  return static_cast<int>(Gone);
}

void TClientKeyring::ForgetBoard(const QByteArray &BoardId) {
  if (fBoards.erase(BoardId) > 0)
    Save();
}

std::map<QByteArray, QString> TClientKeyring::Desktops() const {
  std::map<QByteArray, QString> Names;
  for (const auto &[Board, Entry] : fBoards)
    Names[Board] = Entry.Name;
  return Names;
}

// Rewrites the file from memory in full, so callers change fBoards or fDeviceId first and save
// after.
void TClientKeyring::Save() {
  if (fPath.isEmpty() || fKeepOut)
    return;
  QJsonArray Desktops;
  for (const auto &[Board, Entry] : fBoards)
    Desktops.append(QJsonObject{{QStringLiteral("board"), ToHex(Board)},
                                {QStringLiteral("name"), Entry.Name},
                                {QStringLiteral("secret"), ToHex(Entry.Secret)},
                                {QStringLiteral("certificate"), ToHex(Entry.Certificate)}});
  // Takes the result of each write, so one that succeeds clears the problem left by an earlier
  // failure.
  fProblem = Admission::WriteSecretFile(fPath, QJsonObject{{QStringLiteral("device"), ToHex(fDeviceId)},
                                                           {QStringLiteral("desktops"), Desktops}});
}
