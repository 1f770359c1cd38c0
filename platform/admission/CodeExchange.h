// SPDX-License-Identifier: GPL-3.0-or-later
// One side of SPAKE2 (RFC 9382) on P-256 over the code on the desktop's screen: each side
// blinds a fresh share with the code, and the key both derive from the other's share is the
// same only when both used the same code and saw the same session. Whoever watches or
// relays the exchange learns nothing to test codes against offline: each exchange is one
// guess.
#pragma once

#include "admission/AdmissionCrypto.h"

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

#include <functional>
#include <memory>

namespace Admission {

inline constexpr int cShareSize = 65; ///< an uncompressed P-256 point

/// Whether Share is an uncompressed point of P-256 other than the identity.
[[nodiscard]] bool IsShare(const QByteArray &Share);

class TCodeExchange {
public:
  enum class TRole { crClient, crDesktop };
  /// A fresh exchange for Code over the session Exchange; null on a failure of the library.
  [[nodiscard]] static std::unique_ptr<TCodeExchange> Start(TRole Role, const QString &Code, const TExchange &Exchange);
  /// The same with the given secret scalar (32 bytes, big-endian), for worked examples.
  [[nodiscard]] static std::unique_ptr<TCodeExchange> StartWith(TRole Role, const QString &Code,
                                                              const TExchange &Exchange, const QByteArray &Scalar);
  ~TCodeExchange();
  TCodeExchange(const TCodeExchange &) = delete;
  TCodeExchange &operator=(const TCodeExchange &) = delete;

  /// This side's share, to send.
  [[nodiscard]] const QByteArray &Share() const { return fShare; }
  /// Takes the other side's share; false when it is no point of the curve, the identity, or
  /// makes the key the identity. Once only.
  [[nodiscard]] bool Finish(const QByteArray &PeerShare);
  /// After Finish: this side's confirmation of the transcript, to send.
  [[nodiscard]] const QByteArray &Confirmation() const { return fConfirmation; }
  /// After Finish: whether the other side's confirmation shows it derived the same key.
  [[nodiscard]] bool Confirms(const QByteArray &PeerConfirmation) const;
  /// After Finish: the confirmation the other side sends when it used the same code, for a
  /// check once it arrives.
  [[nodiscard]] const QByteArray &PeerConfirmation() const { return fPeerConfirmation; }
  /// After Finish: the secret a device keeps for the board, the same on both sides only when
  /// they confirmed each other.
  [[nodiscard]] const QByteArray &Secret() const { return fSecret; }

private:
  struct TState;
  using TDrawScalar = std::function<bool(BIGNUM &Scalar, const BIGNUM &Order, BN_CTX &Context)>;
  TCodeExchange(TRole Role, TExchange Exchange, std::unique_ptr<TState> State);
  static std::unique_ptr<TCodeExchange> Begin(TRole Role, const QString &Code, const TExchange &Exchange,
                                              const TDrawScalar &Draw);

  const TRole fRole;
  const TExchange fExchange;
  std::unique_ptr<TState> fState;
  QByteArray fShare;
  QByteArray fConfirmation;
  QByteArray fPeerConfirmation;
  QByteArray fSecret;
};

} // namespace Admission
