// SPDX-License-Identifier: GPL-3.0-or-later
// Link tokens: 128 random bits in URL-safe base64, one in force at a time.
#include "web/WebTokens.h"

#include "admission/AdmissionCrypto.h"

// Keeps one link token and judges pages' proofs against it. Issue replaces the token and sets its
// end; Take spends it, moving it to fUsed, while Check leaves it in force. No timer runs: expiry
// is found by comparing fNow with fExpires on each call.
TWebTokens::TWebTokens(std::chrono::milliseconds Life, TClock Now) : fLife(Life), fNow(std::move(Now)) {}

QString TWebTokens::Issue() {
  // 16 bytes make 24 base64 characters, 22 once the two trailing equals signs are omitted.
  fToken = QString::fromLatin1(
      Admission::RandomBytes(16).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  fExpires = fNow() + fLife;
  return fToken;
}

// Leaves fUsed alone, so a page holding the last spent token still hears "used".
void TWebTokens::Revoke() { fToken.clear(); }

std::optional<QString> TWebTokens::Current() const {
  if (fToken.isEmpty() || fNow() >= fExpires)
    return std::nullopt;
  return fToken;
}

TTokenCheck TWebTokens::Take(const TProves &Proves, QString &Taken) {
  // An empty string stands for no token and is never offered to Proves.
  const auto Holds = [&](const QString &Kept) { return !Kept.isEmpty() && Proves(Kept); };
  if (Holds(fUsed))
    return TTokenCheck::tcUsed;
  if (!Holds(fToken))
    return TTokenCheck::tcUnknown;
  // Tested after the proof, so only a page that holds the token hears that it expired.
  if (fNow() >= fExpires)
    return TTokenCheck::tcExpired;
  Taken = fToken;
  fUsed = fToken;
  fToken.clear();
  return TTokenCheck::tcAccepted;
}

TTokenCheck TWebTokens::Check(const TProves &Proves, QString &Proved) const {
  if (fToken.isEmpty() || !Proves(fToken))
    return TTokenCheck::tcUnknown;
  if (fNow() >= fExpires)
    return TTokenCheck::tcExpired;
  Proved = fToken;
  return TTokenCheck::tcAccepted;
}

const char *TokenCheckWords(TTokenCheck Check) {
  switch (Check) {
  case TTokenCheck::tcAccepted:
    return "accepted";
  case TTokenCheck::tcMissing:
    return "This page was not opened from the desktop's QR code: scan it to join.";
  case TTokenCheck::tcUnknown:
    return "This link is not the one the desktop shows now: scan its QR code again.";
  case TTokenCheck::tcExpired:
    return "This link has expired: scan the desktop's QR code again.";
  case TTokenCheck::tcUsed:
    return "This link has already been used by another device: scan the desktop's QR code again.";
  }
  return "refused";
}
