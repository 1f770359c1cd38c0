// SPDX-License-Identifier: GPL-3.0-or-later
// The page's handshake: each side's fresh X25519 key, the proof of the link token or of the
// device's kept secret over both sides' nonces and keys, and the secret and per-direction
// session keys both sides derive (HKDF-SHA256) without either ever being sent.
#pragma once

#include "admission/AdmissionCrypto.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace WebKeys {

inline constexpr int cKeySize = 32; ///< X25519 keys, the derived secret and each session key

/// One side's key for one handshake; the private half never leaves the process.
struct TKeyPair {
  QByteArray Private;
  QByteArray Public;
};

/// Everything a proof and the keys are bound to, as both sides saw it.
struct THandshake {
  QByteArray BoardId;
  QByteArray DeviceId;
  QByteArray DesktopNonce;
  QByteArray DesktopKey; ///< the desktop's public key
  QByteArray PageNonce;
  QByteArray PageKey; ///< the page's public key
  /// board, device, desktop nonce and key, page nonce and key: the bytes every MAC covers.
  [[nodiscard]] QByteArray Transcript() const;
  /// The same bytes as the admission gate's exchange, so a kept secret is proved through it.
  [[nodiscard]] Admission::TExchange Exchange() const;
};

/// The keys the page and the desktop seal with, one for each direction.
struct TSessionKeys {
  QByteArray ToDesktop;
  QByteArray ToPage;
};

/// A fresh key pair from the system's cryptographic source.
[[nodiscard]] TKeyPair NewKeyPair();
/// The key pair of a given private key (the protocol document's worked example).
[[nodiscard]] TKeyPair KeyPairOf(const QByteArray &Private);
/// X25519 of our private and the peer's public key; none when the peer's key is not 32
/// bytes or is one of the small-order points that give an all-zero result.
[[nodiscard]] std::optional<QByteArray> Shared(const QByteArray &Private, const QByteArray &PeerPublic);
/// HKDF-SHA256 (extract and expand) of Size bytes.
[[nodiscard]] QByteArray Hkdf(const QByteArray &Key, const QByteArray &Salt, const QByteArray &Label, int Size = cKeySize);

/// What the page sends to show it holds the link token.
[[nodiscard]] QByteArray TokenProof(const QString &Token, const THandshake &Handshake);
/// What the page sends to show it holds the device's kept secret (the gate checks it).
[[nodiscard]] QByteArray SecretProof(const QByteArray &Secret, const THandshake &Handshake);
/// The device's secret a first join with the token yields on both sides.
[[nodiscard]] QByteArray SecretFromToken(const QString &Token, const QByteArray &Shared, const THandshake &Handshake);
/// The session's keys from the shared key and the device's secret (empty on the open board).
[[nodiscard]] TSessionKeys SessionKeys(const QByteArray &Shared, const QByteArray &Secret, const THandshake &Handshake);

} // namespace WebKeys
