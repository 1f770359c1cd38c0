// SPDX-License-Identifier: GPL-3.0-or-later
// Files only their owner may read: admission keeps its secrets in them, under the user's
// XDG config folder.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace Admission {

/// The user's XDG config folder: XDG_CONFIG_HOME when it is an absolute path, else
/// $HOME/.config. Nothing when the environment names neither (Qt would then use /.config,
/// a folder of the whole machine): the program keeps nothing for later runs, and says so
/// once on standard error.
[[nodiscard]] std::optional<QString> ConfigHome();
/// <XDG config>/Folder/Name, the folder made owner-only when it is created; empty when there
/// is no config folder (ConfigHome).
[[nodiscard]] QString ConfigFile(const QString &Folder, const QString &Name);
/// The largest file of secrets read: thousands of devices fit.
inline constexpr qint64 cMaxSecretFileBytes = 4 * 1024 * 1024;

/// What an owner-only file holds.
struct TSecretFileRead {
  QJsonObject Object;            ///< empty when the file is missing or cannot be read
  std::optional<QString> Problem; ///< why a file that is there cannot be read, in words
};
/// The JSON object in Path. Only a regular file of at most cMaxSecretFileBytes is read (a
/// FIFO is never waited on); one that is not, or holds no JSON object, has a Problem.
[[nodiscard]] TSecretFileRead ReadSecretFile(const QString &Path);
/// Moves a file that cannot be read out of the way, so that nothing overwrites it: to
/// Path.unreadable-YYYYMMDD-HHMMSS beside it. The new path, or nothing when it could not be moved.
[[nodiscard]] std::optional<QString> KeepAside(const QString &Path);
/// Whether Value is a string of Size bytes in hex, as the files keep them.
[[nodiscard]] bool IsHex(const QJsonValue &Value, qsizetype Size);
/// The shape both files of secrets share: an owner's id, and a list of peers each with an
/// id, a name and a secret. Keys and the words that name them in a problem.
struct TSecretListShape {
  const char *OwnerKey;   ///< e.g. "board"
  const char *OwnerWords; ///< e.g. "board id"
  const char *ListKey;    ///< e.g. "devices"
  const char *ItemWords;  ///< e.g. "device"
  const char *ItemIdKey;  ///< e.g. "id"
  const char *IdWords;    ///< e.g. "an id"
};
/// Why Root is not a file of Shape, in words, or nothing when it is. Ids are 16 bytes and
/// secrets 32, in hex.
[[nodiscard]] std::optional<QString> WhyNotSecretList(const QJsonObject &Root, const TSecretListShape &Shape);
/// Says on standard error, after the program's name, what happened to a file.
void SayOnStandardError(const QString &Words);
/// Replaces Path at once with Object, readable and writable by its owner only. Nothing, or
/// why it could not be written (e.g. "Permission denied").
[[nodiscard]] std::optional<QString> WriteSecretFile(const QString &Path, const QJsonObject &Object);
/// Bytes as the files keep them: lower-case hex text.
[[nodiscard]] QString ToHex(const QByteArray &Bytes);
[[nodiscard]] QByteArray FromHex(const QJsonValue &Value);

} // namespace Admission
