// SPDX-License-Identifier: GPL-3.0-or-later
// EC P-256 keys and self-signed X.509 certificates through libcrypto, in an owner-only file.
#include "admission/SelfSignedIdentity.h"

#include "admission/FreeWith.h"
#include "admission/SecretFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace Admission {

namespace {

using TKey = std::unique_ptr<EVP_PKEY, TFreeWith<EVP_PKEY_free>>;
using TCertificate = std::unique_ptr<X509, TFreeWith<X509_free>>;
using TBio = std::unique_ptr<BIO, TFreeWith<BIO_free>>;
using TNumber = std::unique_ptr<BIGNUM, TFreeWith<BN_free>>;

constexpr long cValidSeconds = 100L * 365 * 24 * 3600;

void Check(bool Done, const char *What) {
  if (!Done)
    throw std::runtime_error(What);
}

QByteArray TextOf(BIO &Bio) {
  char *Data = nullptr;
  const long Size = BIO_get_mem_data(&Bio, &Data);
  return QByteArray(Data, static_cast<qsizetype>(Size));
}

} // namespace

TSelfSignedIdentity MakeSelfSignedIdentity(const QString &CommonName) {
  const TKey Key(EVP_EC_gen("P-256"));
  Check(Key != nullptr, "cannot make an EC key");
  const TCertificate Certificate(X509_new());
  Check(Certificate != nullptr, "cannot make a certificate");
  Check(X509_set_version(Certificate.get(), X509_VERSION_3) == 1, "certificate version");
  // A random serial, as RFC 5280 asks of issuers: two installs never share one.
  const TNumber Serial(BN_new());
  Check(Serial && BN_rand(Serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "certificate serial");
  Check(BN_to_ASN1_INTEGER(Serial.get(), X509_get_serialNumber(Certificate.get())) != nullptr, "certificate serial");
  Check(X509_gmtime_adj(X509_getm_notBefore(Certificate.get()), -3600) != nullptr, "certificate start");
  Check(X509_gmtime_adj(X509_getm_notAfter(Certificate.get()), cValidSeconds) != nullptr, "certificate end");
  Check(X509_set_pubkey(Certificate.get(), Key.get()) == 1, "certificate key");
  X509_NAME *Name = X509_get_subject_name(Certificate.get());
  const QByteArray Common = CommonName.toUtf8().left(64);
  Check(X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(Common.constData()),
                                   static_cast<int>(Common.size()), -1, 0) == 1,
        "certificate name");
  Check(X509_set_issuer_name(Certificate.get(), Name) == 1, "certificate issuer");
  Check(X509_sign(Certificate.get(), Key.get(), EVP_sha256()) > 0, "cannot sign the certificate");

  const TBio CertificateText(BIO_new(BIO_s_mem()));
  const TBio KeyText(BIO_new(BIO_s_mem()));
  Check(CertificateText && KeyText, "out of memory");
  Check(PEM_write_bio_X509(CertificateText.get(), Certificate.get()) == 1, "certificate text");
  Check(PEM_write_bio_PrivateKey(KeyText.get(), Key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key text");
  return {TextOf(*CertificateText), TextOf(*KeyText), std::nullopt};
}

TSelfSignedIdentity LoadOrMakeIdentity(const QString &Path, const QString &CommonName) {
  if (Path.isEmpty())
    return MakeSelfSignedIdentity(CommonName);
  const auto Certificate = QStringLiteral("certificate");
  const auto Key = QStringLiteral("key");
  auto Read = ReadSecretFile(Path);
  const auto Pem = [&](const QString &Field, const char *Begin) {
    const QByteArray Text = Read.Object.value(Field).toString().toLatin1();
    return Text.startsWith(Begin) ? Text : QByteArray();
  };
  TSelfSignedIdentity Identity{Pem(Certificate, "-----BEGIN CERTIFICATE-----"), Pem(Key, "-----BEGIN PRIVATE KEY-----"),
                               std::nullopt};
  if (!Read.Problem && !Read.Object.isEmpty() && (Identity.CertificatePem.isEmpty() || Identity.KeyPem.isEmpty()))
    Read.Problem = QStringLiteral("it holds no certificate and key");
  if (!Read.Problem && !Identity.CertificatePem.isEmpty())
    return Identity;
  if (Read.Problem) {
    const auto Aside = KeepAside(Path);
    if (!Aside) {
      Identity = MakeSelfSignedIdentity(CommonName);
      Identity.Problem = QStringLiteral("the certificate in %1 could not be read (%2), nor the file moved aside: this "
                                        "run has a certificate of its own, which admitted peers refuse")
                             .arg(Path, *Read.Problem);
      SayOnStandardError(*Identity.Problem);
      return Identity;
    }
    SayOnStandardError(QStringLiteral("the certificate in %1 could not be read (%2): the file is kept as %3, and "
                                      "a new one is made, which admitted peers refuse until admitted again")
                           .arg(Path, *Read.Problem, *Aside));
  }
  Identity = MakeSelfSignedIdentity(CommonName);
  if (const auto Error = WriteSecretFile(Path, QJsonObject{{Certificate, QString::fromLatin1(Identity.CertificatePem)},
                                                           {Key, QString::fromLatin1(Identity.KeyPem)}}))
    Identity.Problem = QStringLiteral("cannot keep this install's certificate in %1: %2").arg(Path, *Error);
  return Identity;
}

QString IdentityPathBeside(const QString &SecretsPath) {
  if (SecretsPath.isEmpty())
    return {};
  return QFileInfo(SecretsPath).dir().filePath(QStringLiteral("certificate.json"));
}

} // namespace Admission
