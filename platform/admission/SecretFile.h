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
/// The JSON object in Path; empty when the file is missing or unreadable.
[[nodiscard]] QJsonObject ReadSecretFile(const QString &Path);
/// Replaces Path at once with Object, readable and writable by its owner only. Nothing, or
/// why it could not be written (e.g. "Permission denied").
[[nodiscard]] std::optional<QString> WriteSecretFile(const QString &Path, const QJsonObject &Object);
/// Bytes as the files keep them: lower-case hex text.
[[nodiscard]] QString ToHex(const QByteArray &Bytes);
[[nodiscard]] QByteArray FromHex(const QJsonValue &Value);

} // namespace Admission
