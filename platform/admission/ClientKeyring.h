// SPDX-License-Identifier: GPL-3.0-or-later
// TClientKeyring: a client device's side of admission kept across runs: its stable device
// id and, per desktop that admitted it, the secret they agreed, in one owner-only file that
// tolvane-send and tolvane-draw share.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

class TClientKeyring {
public:
  /// Reads Path, making a device id (and the file) when there is none.
  explicit TClientKeyring(QString Path = DefaultPath());
  [[nodiscard]] static QString DefaultPath();

  [[nodiscard]] QByteArray DeviceId() const { return fDeviceId; }
  [[nodiscard]] std::optional<QByteArray> SecretFor(const QByteArray &BoardId) const;
  void Remember(const QByteArray &BoardId, const QString &DesktopName, const QByteArray &Secret);
  /// Forgets the desktops of that name (every desktop when Name is empty); how many went.
  int Forget(const QString &DesktopName);
  void ForgetBoard(const QByteArray &BoardId);
  /// Desktop names by board id.
  [[nodiscard]] std::map<QByteArray, QString> Desktops() const;

private:
  struct TEntry {
    QString Name;
    QByteArray Secret;
  };
  void Save() const;

  const QString fPath;
  QByteArray fDeviceId;
  std::map<QByteArray, TEntry> fBoards;
};
