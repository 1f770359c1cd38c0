// SPDX-License-Identifier: GPL-3.0-or-later
// This install's TLS configuration and certificate fingerprints.
#include "tether/LanTls.h"

#include "admission/SelfSignedIdentity.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

TLanTls::TLanTls(const std::string &IdentityPath) {
  const auto Identity = Admission::LoadOrMakeIdentity(QString::fromStdString(IdentityPath), QStringLiteral("tolvane"));
  fProblem = Identity.Problem;
  const QSslCertificate Certificate(Identity.CertificatePem, QSsl::Pem);
  const QSslKey Key(Identity.KeyPem, QSsl::Ec, QSsl::Pem);
  fConfiguration = QSslConfiguration::defaultConfiguration();
  fConfiguration.setProtocol(QSsl::TlsV1_3);
  fConfiguration.setLocalCertificate(Certificate);
  fConfiguration.setPrivateKey(Key);
  // Peers show self-signed certificates: none is checked against an authority. Asking for
  // the peer's certificate all the same lets admission bind its proof to it and pin it.
  fConfiguration.setPeerVerifyMode(QSslSocket::QueryPeer);
  fConfiguration.setCaCertificates({});
  fFingerprint = FingerprintOf(Certificate);
}

void TLanTls::Configure(QSslSocket &Socket) const { Socket.setSslConfiguration(fConfiguration); }

QByteArray TLanTls::FingerprintOf(const QSslCertificate &Certificate) {
  if (Certificate.isNull())
    return {};
  return QCryptographicHash::hash(Certificate.toDer(), QCryptographicHash::Sha256);
}
