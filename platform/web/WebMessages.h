// SPDX-License-Identifier: GPL-3.0-or-later
// The page's text messages as the server reads them: a JSON object of bounded size, and
// the fields of a join. Outside input: nothing here trusts a byte of it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

/// What a page proves it holds.
enum class TJoinProof { jpNone, jpToken, jpSecret };

/// What a page's join asks: its device, its name, its half of the handshake and the proof
/// of the link token or of its kept secret.
struct TJoinRequest {
  QByteArray Device; ///< 16 bytes, never all zero
  QString Name;      ///< at most 64 characters, simplified; may be empty
  QByteArray Nonce;  ///< 16 bytes
  QByteArray Key;    ///< the page's X25519 public key, 32 bytes
  TJoinProof With = TJoinProof::jpNone;
  QByteArray Proof; ///< 32 bytes, or empty when missing or malformed
};

/// The page's protocol version a join names; 0 when it names none (a page of before the seal).
[[nodiscard]] int JoinVersion(const QJsonObject &Message);

/// The message as an object; none when its UTF-8 is longer than MaxBytes, or it is not JSON or
/// not an object.
[[nodiscard]] std::optional<QJsonObject> ParsePageMessage(const QString &Text, qint64 MaxBytes);
/// The join's fields; none when its device, nonce or key is missing or malformed, its device
/// zero, or what it proves unknown.
[[nodiscard]] std::optional<TJoinRequest> ParseJoin(const QJsonObject &Message);
