// SPDX-License-Identifier: GPL-3.0-or-later
// Nonces, codes and HMAC-SHA256 proofs over Qt Core's primitives.
#include "admission/AdmissionCrypto.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace Admission {

namespace {

QByteArray Mac(const QByteArray &Key, const char *Purpose, const TExchange &Exchange) {
  QMessageAuthenticationCode Code(QCryptographicHash::Sha256, Key);
  Code.addData(QByteArray(Purpose));
  Code.addData(ContextOf(Exchange));
  return Code.result();
}

} // namespace

QByteArray ContextOf(const TExchange &Exchange) {
  QByteArray Context = Exchange.BoardId + Exchange.DeviceId + Exchange.ListenerNonce + Exchange.ClientNonce;
  // The page has no certificates: its proofs stay as they were. Otherwise lengths first, so
  // that an empty fingerprint lets no bytes move between the two.
  if (Exchange.DesktopCertificate.isEmpty() && Exchange.ClientCertificate.isEmpty())
    return Context;
  for (const QByteArray *Fingerprint : {&Exchange.DesktopCertificate, &Exchange.ClientCertificate}) {
    Context.append(static_cast<char>(Fingerprint->size()));
    Context.append(*Fingerprint);
  }
  return Context;
}

QByteArray RandomBytes(int Count) {
  QByteArray Bytes(Count, '\0');
  for (auto &Byte : Bytes)
    Byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return Bytes;
}

QString NewCode() {
  return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), cCodeDigits, 10, QLatin1Char('0'));
}

bool IsCode(const QString &Text) {
  if (Text.size() != cCodeDigits)
    return false;
  for (const QChar Digit : Text)
    if (Digit < QLatin1Char('0') || Digit > QLatin1Char('9'))
      return false;
  return true;
}

QByteArray SessionProof(const QByteArray &Secret, const TExchange &Exchange) {
  return Mac(Secret, "tolvane proof", Exchange);
}

bool SameBytes(const QByteArray &A, const QByteArray &B) {
  if (A.size() != B.size())
    return false;
  unsigned char Diff = 0;
  for (qsizetype I = 0; I < A.size(); ++I)
    Diff |= static_cast<unsigned char>(A[I] ^ B[I]);
  return Diff == 0;
}

} // namespace Admission
