// SPDX-License-Identifier: GPL-3.0-or-later
// The page's text messages as the server reads them: a JSON object of bounded size, and
// the fields of a join. Outside input: nothing here trusts a byte of it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/// What a page's join asks: its device, its name and either the link token or a proof.
struct TJoinRequest {
  QByteArray Device; ///< 16 bytes, never all zero
  QString Name;      ///< at most 64 characters, simplified; may be empty
  QString Token;     ///< empty when none was sent
  bool HasProof = false;
  QByteArray Nonce; ///< 16 bytes, or empty when missing or malformed
  QByteArray Proof; ///< 32 bytes, or empty when missing or malformed
};

/// The message as an object; none when its UTF-8 is longer than MaxBytes, or it is not JSON or
/// not an object.
[[nodiscard]] std::optional<QJsonObject> ParsePageMessage(const QString &Text, qint64 MaxBytes);
/// The join's fields; none when its device is missing, malformed or zero.
[[nodiscard]] std::optional<TJoinRequest> ParseJoin(const QJsonObject &Message);
