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

TClientKeyring::TClientKeyring(QString Path) : fPath(std::move(Path)) {
  const QJsonObject Root = fPath.isEmpty() ? QJsonObject{} : Admission::ReadSecretFile(fPath);
  fDeviceId = FromHex(Root.value(QStringLiteral("device")));
  for (const auto Entry : Root.value(QStringLiteral("desktops")).toArray()) {
    const QJsonObject Desktop = Entry.toObject();
    const QByteArray Board = FromHex(Desktop.value(QStringLiteral("board")));
    TEntry Item{Desktop.value(QStringLiteral("name")).toString(), FromHex(Desktop.value(QStringLiteral("secret")))};
    if (Board.size() == Admission::cIdSize && Item.Secret.size() == Admission::cMacSize)
      fBoards[Board] = Item;
  }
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

void TClientKeyring::Remember(const QByteArray &BoardId, const QString &DesktopName, const QByteArray &Secret) {
  fBoards[BoardId] = {DesktopName, Secret};
  Save();
}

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

void TClientKeyring::Save() {
  if (fPath.isEmpty())
    return;
  QJsonArray Desktops;
  for (const auto &[Board, Entry] : fBoards)
    Desktops.append(QJsonObject{{QStringLiteral("board"), ToHex(Board)},
                                {QStringLiteral("name"), Entry.Name},
                                {QStringLiteral("secret"), ToHex(Entry.Secret)}});
  fProblem = Admission::WriteSecretFile(fPath, QJsonObject{{QStringLiteral("device"), ToHex(fDeviceId)},
                                                           {QStringLiteral("desktops"), Desktops}});
}
