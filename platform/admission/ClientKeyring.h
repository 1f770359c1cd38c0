// SPDX-License-Identifier: GPL-3.0-or-later
// TClientKeyring: a client device's side of admission kept across runs: its stable device
// id and, per desktop that admitted it, the secret they agreed and the fingerprint of the
// desktop's TLS certificate it was admitted by, in one owner-only file that
// tolvane-send and tolvane-draw share.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

class TClientKeyring {
public:
  /// Reads Path, making a device id (and the file) when there is none. A file that cannot be
  /// read (not JSON, wrong types, not a regular file, too large) is moved aside and said on
  /// standard error, never overwritten; one that cannot be moved is left alone, and Problem()
  /// says so. An empty Path keeps everything in memory only, for this run.
  explicit TClientKeyring(QString Path = DefaultPath());
  /// The usual file under the user's XDG config folder; empty when there is none.
  [[nodiscard]] static QString DefaultPath();
  [[nodiscard]] QString Path() const { return fPath; }

  [[nodiscard]] QByteArray DeviceId() const { return fDeviceId; }
  [[nodiscard]] std::optional<QByteArray> SecretFor(const QByteArray &BoardId) const;
  /// The SHA-256 of the certificate the desktop showed when it admitted this device; empty
  /// for one admitted before sessions were encrypted.
  [[nodiscard]] QByteArray CertificateFor(const QByteArray &BoardId) const;
  void Remember(const QByteArray &BoardId, const QString &DesktopName, const QByteArray &Secret,
                const QByteArray &Certificate);
  /// Pins Certificate for a desktop kept without one, once it proved this device's secret.
  void PinCertificate(const QByteArray &BoardId, const QByteArray &Certificate);
  /// Forgets the desktops of that name (every desktop when Name is empty); how many went.
  int Forget(const QString &DesktopName);
  void ForgetBoard(const QByteArray &BoardId);
  /// Desktop names by board id.
  [[nodiscard]] std::map<QByteArray, QString> Desktops() const;
  /// Why the file could not be written the last time it was (e.g. "Permission denied");
  /// nothing once it was. A device that cannot keep its id is another device at each run.
  [[nodiscard]] std::optional<QString> Problem() const { return fProblem; }

private:
  struct TEntry {
    QString Name;
    QByteArray Secret;
    QByteArray Certificate;
  };
  void Save();

  const QString fPath;
  std::optional<QString> fProblem;
  bool fKeepOut = false; // the file found could not be read nor moved aside: never written over
  QByteArray fDeviceId;
  std::map<QByteArray, TEntry> fBoards;
};
