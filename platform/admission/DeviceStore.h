// SPDX-License-Identifier: GPL-3.0-or-later
// TDeviceStore: the desktop's side of admission kept across runs: its own board id and the
// devices it admitted, each with its secret, in one owner-only file. Safe from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

struct TAdmittedDevice {
  QByteArray Id; ///< the device's own stable id, 16 bytes
  QString Name;  ///< what it called itself when admitted
  QByteArray Secret;
  /// SHA-256 of the TLS certificate it was admitted with; empty for a device admitted before
  /// sessions were encrypted, which pins the one of its next proof.
  QByteArray Certificate{};
  bool Watching = false; ///< admitted to watch the board, not to change it
};

class TDeviceStore {
public:
  /// Reads Path, making a board id (and the file) when there is none. A file that cannot be
  /// read (not JSON, wrong types, not a regular file, too large) is moved aside and said on
  /// standard error and in Problem(). An empty Path keeps everything in memory only.
  explicit TDeviceStore(QString Path);
  /// The usual file under the user's XDG config folder; empty when there is none.
  [[nodiscard]] static QString DefaultPath();

  [[nodiscard]] QByteArray BoardId() const;
  [[nodiscard]] std::optional<TAdmittedDevice> Find(const QByteArray &DeviceId) const;
  [[nodiscard]] std::vector<TAdmittedDevice> Devices() const;
  void Admit(const TAdmittedDevice &Device);
  /// False when no such device was admitted.
  bool Forget(const QByteArray &DeviceId);
  void ForgetAll();
  /// Why the file could not be written the last time it was, in words for the window's bar
  /// ("cannot keep the admitted devices in PATH: REASON"); else, when the file found at the
  /// start could not be read, what became of it (kept aside under a new name, never
  /// overwritten); nothing when all is well.
  [[nodiscard]] std::optional<QString> Problem() const;

private:
  void Save(); ///< with fMutex held

  const QString fPath;
  mutable std::mutex fMutex;
  std::optional<QString> fProblem;
  std::optional<QString> fReadProblem; // the file found at the start, unreadable
  bool fKeepOut = false;               // it could not be moved aside: never written over
  QByteArray fBoardId;
  std::map<QByteArray, TAdmittedDevice> fDevices;
};
