// SPDX-License-Identifier: GPL-3.0-or-later
// An install's own TLS key pair and self-signed certificate, made on first use with
// OpenSSL's libcrypto (Qt makes no keys) and kept owner-only beside the install's secrets.
// Peers trust it once a code the user compared confirmed it, never by a certificate authority.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Admission {

struct TSelfSignedIdentity {
  QByteArray CertificatePem; ///< X.509, self-signed
  QByteArray KeyPem;         ///< PKCS #8, EC P-256, unencrypted: the file itself is owner-only
  /// Why the file could not be read or written, in words; nothing when all is well. The
  /// identity is then this run's only, and peers that pinned the old one refuse it.
  std::optional<QString> Problem;
};

/// A fresh key pair and certificate for CommonName, valid for 100 years.
[[nodiscard]] TSelfSignedIdentity MakeSelfSignedIdentity(const QString &CommonName);
/// The identity kept in Path (owner-only JSON), made and kept there when there is none. A file
/// that cannot be read is moved aside, never overwritten. An empty Path: a fresh one for this
/// run only.
[[nodiscard]] TSelfSignedIdentity LoadOrMakeIdentity(const QString &Path, const QString &CommonName);
/// Where an install keeps its identity: beside SecretsPath (its file of admission secrets),
/// empty when that is.
[[nodiscard]] QString IdentityPathBeside(const QString &SecretsPath);

} // namespace Admission
