// SPDX-License-Identifier: GPL-3.0-or-later
// Files only their owner may read: admission keeps its secrets in them, under the user's
// XDG config folder.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Admission {

/// <XDG config>/Folder/Name; the folder is made owner-only when it is created.
[[nodiscard]] QString ConfigFile(const QString &Folder, const QString &Name);
/// The JSON object in Path; empty when the file is missing or unreadable.
[[nodiscard]] QJsonObject ReadSecretFile(const QString &Path);
/// Replaces Path at once with Object, readable and writable by its owner only; false when
/// it could not be written.
bool WriteSecretFile(const QString &Path, const QJsonObject &Object);
/// Bytes as the files keep them: lower-case hex text.
[[nodiscard]] QString ToHex(const QByteArray &Bytes);
[[nodiscard]] QByteArray FromHex(const QJsonValue &Value);

} // namespace Admission
