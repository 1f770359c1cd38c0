// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the certificate and key: OpenSSL checks that they belong together (Qt cannot), Qt
// holds them for its sockets.
#include "web/WebTls.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Turns a PEM certificate file and a PEM key file into a Qt server configuration. LoadWebTls reads
// both files whole, then parses each twice: with OpenSSL to compare the pair and learn the key's
// type, with Qt to get the objects its sockets use. The first step that fails sets Error and
// returns nothing. The deleters let unique_ptr free the OpenSSL objects on each of those early
// returns.
struct TBioFree {
  void operator()(BIO *Bio) const { BIO_free(Bio); }
};
struct TX509Free {
  void operator()(X509 *Certificate) const { X509_free(Certificate); }
};
struct TKeyFree {
  void operator()(EVP_PKEY *Key) const { EVP_PKEY_free(Key); }
};

QString Tr(const char *Text) { return QCoreApplication::translate("WebTls", Text); }

std::optional<QByteArray> ReadAll(const QString &Name, QString &Error) {
  QFile File(Name);
  // Bounded: a PEM file of a certificate chain or a key is a few kilobytes.
  if (!File.open(QIODevice::ReadOnly) || File.size() > 1024 * 1024) {
    Error = Tr("cannot read %1: %2").arg(Name, File.isOpen() ? Tr("it is too large") : File.errorString());
    return std::nullopt;
  }
  return File.readAll();
}

// The BIO reads Data in place without copying, so Data must outlive it. ReadAll's bound keeps the
// size within an int.
std::unique_ptr<BIO, TBioFree> Memory(const QByteArray &Data) {
  return std::unique_ptr<BIO, TBioFree>(BIO_new_mem_buf(Data.constData(), static_cast<int>(Data.size())));
}

// A key under a passphrase is refused, never asked for on a terminal nobody watches.
int NoPassphrase(char *, int, int, void *) { return -1; }

} // namespace

std::optional<QSslConfiguration> LoadWebTls(const QString &CertificateFile, const QString &KeyFile, QString &Error) {
  if (!QSslSocket::supportsSsl()) {
    Error = Tr("this system's Qt has no TLS backend");
    return std::nullopt;
  }
  const auto CertificatePem = ReadAll(CertificateFile, Error);
  // Skipped when the certificate could not be read, so Error keeps that first message and the one
  // check below covers both files.
  const auto KeyPem = CertificatePem ? ReadAll(KeyFile, Error) : std::nullopt;
  if (!KeyPem)
    return std::nullopt;
  // Reads only the first certificate in the file, so the server's own must come before its chain;
  // Chain holds them all.
  const std::unique_ptr<X509, TX509Free> Certificate(PEM_read_bio_X509(Memory(*CertificatePem).get(), nullptr, nullptr, nullptr));
  const QList<QSslCertificate> Chain = QSslCertificate::fromData(*CertificatePem, QSsl::Pem);
  if (!Certificate || Chain.isEmpty()) {
    Error = Tr("%1 holds no PEM certificate").arg(CertificateFile);
    return std::nullopt;
  }
  const std::unique_ptr<EVP_PKEY, TKeyFree> Key(PEM_read_bio_PrivateKey(Memory(*KeyPem).get(), nullptr, NoPassphrase, nullptr));
  if (!Key) {
    Error = Tr("%1 holds no PEM private key without a passphrase").arg(KeyFile);
    return std::nullopt;
  }
  if (X509_check_private_key(Certificate.get(), Key.get()) != 1) {
    Error = Tr("the key in %1 is not the key of the certificate in %2").arg(KeyFile, CertificateFile);
    return std::nullopt;
  }
  const int Type = EVP_PKEY_get_base_id(Key.get());
  // Any type but EC is tried as RSA here; the check of Type below then turns away the others, such
  // as Ed25519.
  const QSslKey QtKey(*KeyPem, Type == EVP_PKEY_EC ? QSsl::Ec : QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if ((Type != EVP_PKEY_RSA && Type != EVP_PKEY_EC) || QtKey.isNull()) {
    Error = Tr("the key in %1 is neither RSA nor EC").arg(KeyFile);
    return std::nullopt;
  }
  QSslConfiguration Configuration = QSslConfiguration::defaultConfiguration();
  Configuration.setLocalCertificateChain(Chain);
  Configuration.setPrivateKey(QtKey);
  Configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // browsers bring no certificate
  Configuration.setProtocol(QSsl::TlsV1_2OrLater);
  return Configuration;
}
