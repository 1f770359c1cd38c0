// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS side of every LAN session: this install's certificate and key, TLS 1.3 only, and
// the SHA-256 fingerprints that admission binds its proofs to. Peers' certificates are
// self-signed and are trusted through admission and pinning, not through any authority.
#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <optional>
#include <string>

class QSslCertificate;
class QSslSocket;

class TLanTls {
public:
  /// Loads or makes the identity kept in IdentityPath (empty: a fresh one for this run).
  explicit TLanTls(const std::string &IdentityPath);

  /// Sets the socket up before its handshake.
  void Configure(QSslSocket &Socket) const;
  /// The fingerprint of this install's certificate.
  [[nodiscard]] const QByteArray &LocalFingerprint() const { return fFingerprint; }
  /// Why the identity could not be kept, in words; nothing when it is.
  [[nodiscard]] const std::optional<QString> &Problem() const { return fProblem; }

  /// SHA-256 over the certificate's DER bytes; empty for a null certificate.
  [[nodiscard]] static QByteArray FingerprintOf(const QSslCertificate &Certificate);

private:
  QSslConfiguration fConfiguration;
  QByteArray fFingerprint;
  std::optional<QString> fProblem;
};
