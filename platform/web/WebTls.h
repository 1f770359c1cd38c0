// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own certificate and key, for serving the page over HTTPS on managed networks.
#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

/// The server side of TLS with the PEM certificate (its chain may follow it) and the PEM key
/// (RSA or EC, without a passphrase) in these files; none, with Error saying why in words,
/// when a file cannot be read, holds no such thing, or the key is not the certificate's.
[[nodiscard]] std::optional<QSslConfiguration> LoadWebTls(const QString &CertificateFile, const QString &KeyFile,
                                                          QString &Error);
