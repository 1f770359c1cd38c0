// SPDX-License-Identifier: GPL-3.0-or-later
// The standard primitives of admission: random nonces and codes, the per-device secret a
// code yields, and the HMAC-SHA256 proofs both sides compute over fresh nonces.
#pragma once

#include <QByteArray>
#include <QString>

namespace Admission {

inline constexpr int cIdSize = 16;    ///< board and device ids
inline constexpr int cNonceSize = 16; ///< one fresh nonce per side and session
inline constexpr int cMacSize = 32;   ///< HMAC-SHA256
inline constexpr int cCodeDigits = 6;
inline constexpr int cFingerprintSize = 32; ///< SHA-256 of a certificate

/// What a proof is bound to: both ids and both nonces, so no proof is valid twice, and the
/// SHA-256 fingerprints of both TLS certificates as this side sees them, so that a relay,
/// which shows each side a certificate of its own, makes every proof fail.
struct TExchange {
  QByteArray BoardId;
  QByteArray DeviceId;
  QByteArray ListenerNonce;
  QByteArray ClientNonce;
  QByteArray DesktopCertificate{};
  QByteArray ClientCertificate{}; ///< empty when the client showed none
};

/// The bytes X every proof and code exchange is bound to: both ids, both nonces and, over TLS,
/// both fingerprints, each after its length.
[[nodiscard]] QByteArray ContextOf(const TExchange &Exchange);
/// Count bytes from the system's cryptographic source.
[[nodiscard]] QByteArray RandomBytes(int Count);
/// A fresh code of six decimal digits, uniformly drawn from the system source.
[[nodiscard]] QString NewCode();
/// Whether Text is exactly six ASCII digits.
[[nodiscard]] bool IsCode(const QString &Text);
/// What a remembered device sends to prove it holds its secret.
[[nodiscard]] QByteArray SessionProof(const QByteArray &Secret, const TExchange &Exchange);
/// Comparison whose time does not depend on where the bytes differ.
[[nodiscard]] bool SameBytes(const QByteArray &A, const QByteArray &B);

} // namespace Admission
