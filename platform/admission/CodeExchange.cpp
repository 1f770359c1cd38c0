// SPDX-License-Identifier: GPL-3.0-or-later
// SPAKE2 on P-256 with SHA-256, HKDF and HMAC, through libcrypto's EC arithmetic.
#include "admission/CodeExchange.h"

#include "admission/FreeWith.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <functional>

namespace Admission {

namespace {

using TGroup = std::unique_ptr<EC_GROUP, TFreeWith<EC_GROUP_free>>;
using TPoint = std::unique_ptr<EC_POINT, TFreeWith<EC_POINT_free>>;
using TNumber = std::unique_ptr<BIGNUM, TFreeWith<BN_clear_free>>;
using TContext = std::unique_ptr<BN_CTX, TFreeWith<BN_CTX_free>>;

// RFC 9382, section 4: the points for P-256, from seeds nobody knows a discrete log of.
constexpr char cPointM[] = "02886e2f97ace46e55ba9dd7242579f2993b64e16ef3dcab95afd497333d8fa12f";
constexpr char cPointN[] = "03d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49";
// The width of any number below the order of P-256; w is padded to it so that both sides hash
// equally long bytes.
constexpr int cScalarSize = 32;
// Half of a SHA-256 hash. Finish splits its 32-byte transcript hash here: bytes 0 to 15 lead to
// the secret, bytes 16 to 31 to the confirmation keys.
constexpr int cKeyHalf = 16;

// Takes the key before the data, the other way round from Qt's hash(), which wants the message
// first.
QByteArray Hmac(QCryptographicHash::Algorithm Algorithm, const QByteArray &Key, const QByteArray &Data) {
  return QMessageAuthenticationCode::hash(Data, Key, Algorithm);
}

// HKDF-SHA256 (RFC 5869) without salt, for at most one block of output.
QByteArray Hkdf(const QByteArray &Input, const QByteArray &Info, int Size) {
  // The extract step: where there is no salt, HKDF uses as many zero bytes as the hash is long.
  const QByteArray Key = Hmac(QCryptographicHash::Sha256, QByteArray(32, '\0'), Input);
  // The expand step stops after its first block, numbered 1 by the byte appended to Info. That
  // block is 32 bytes, so a larger Size would still get only 32.
  return Hmac(QCryptographicHash::Sha256, Key, Info + '\x01').left(Size);
}

// Puts the length in front as 8 bytes, lowest first, so that fields joined together can be split
// in one way only: "ab" with "c" differs from "a" with "bc". A 65-byte share is preceded by 41 00
// 00 00 00 00 00 00 in hex.
QByteArray WithLength(const QByteArray &Bytes) {
  QByteArray Length(8, '\0');
  auto Size = static_cast<quint64>(Bytes.size());
  for (auto &Byte : Length) {
    Byte = static_cast<char>(Size & 0xff);
    Size >>= 8;
  }
  return Length + Bytes;
}

// The identity has a one-byte encoding, so it fails the length check and comes back empty, as a
// library failure does. Callers take empty as failure.
QByteArray BytesOfPoint(const EC_GROUP &Group, const EC_POINT &Point, BN_CTX &Context) {
  QByteArray Bytes(cShareSize, '\0');
  const auto Written = EC_POINT_point2oct(&Group, &Point, POINT_CONVERSION_UNCOMPRESSED,
                                          reinterpret_cast<unsigned char *>(Bytes.data()), Bytes.size(), &Context);
  return Written == static_cast<std::size_t>(cShareSize) ? Bytes : QByteArray();
}

// Only the uncompressed form is taken: one encoding per point, checked on the curve.
TPoint PointOf(const EC_GROUP &Group, const QByteArray &Bytes, BN_CTX &Context) {
  // The size is tested first, so the first byte is read only when there is one.
  if (Bytes.size() != cShareSize || Bytes[0] != '\x04')
    return nullptr;
  TPoint Point(EC_POINT_new(&Group));
  if (!Point ||
      EC_POINT_oct2point(&Group, Point.get(), reinterpret_cast<const unsigned char *>(Bytes.constData()), Bytes.size(),
                         &Context) != 1 ||
      EC_POINT_is_on_curve(&Group, Point.get(), &Context) != 1 || EC_POINT_is_at_infinity(&Group, Point.get()) == 1)
    return nullptr;
  return Point;
}

// Decodes the two constants, which are in compressed form (33 bytes: a sign byte and x) and which
// PointOf would therefore refuse.
TPoint FixedPoint(const EC_GROUP &Group, const char *Hex, BN_CTX &Context) {
  const QByteArray Bytes = QByteArray::fromHex(Hex);
  TPoint Point(EC_POINT_new(&Group));
  if (!Point || EC_POINT_oct2point(&Group, Point.get(), reinterpret_cast<const unsigned char *>(Bytes.constData()),
                                   Bytes.size(), &Context) != 1)
    return nullptr;
  return Point;
}

} // namespace

// What Begin prepares and Finish still needs. W and Scalar are wiped when the state is freed,
// because TNumber releases them with BN_clear_free. WBytes is W at its fixed width, as the
// transcript takes it.
struct TCodeExchange::TState {
  TGroup Group{EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)};
  TContext Context{BN_CTX_new()};
  TNumber Order{BN_new()};
  TNumber W{BN_new()};
  TNumber Scalar{BN_new()};
  TPoint M, N;
  QByteArray WBytes;
};

// Sets up its own group and context, so a share can be checked before any exchange exists. A
// failure to allocate them also gives false.
bool IsShare(const QByteArray &Share) {
  const TGroup Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  const TContext Context(BN_CTX_new());
  return Group && Context && PointOf(*Group, Share, *Context) != nullptr;
}

TCodeExchange::TCodeExchange(TRole Role, TExchange Exchange, std::unique_ptr<TState> State)
    : fRole(Role), fExchange(std::move(Exchange)), fState(std::move(State)) {}

// Defined here, where TState is complete; the header only declares it, and the unique_ptr could
// not delete it there.
TCodeExchange::~TCodeExchange() = default;

// The shared path of Start and StartWith, which differ only in how Draw fills the scalar. The
// session's context goes into the derivation of w, so the same code gives another w in another
// session, and both sides must pass the same Exchange.
std::unique_ptr<TCodeExchange> TCodeExchange::Begin(TRole Role, const QString &Code, const TExchange &Exchange,
                                                    const TDrawScalar &Draw) {
  auto State = std::make_unique<TState>();
  auto &S = *State;
  if (!S.Group || !S.Context || !S.Order || !S.W || !S.Scalar ||
      EC_GROUP_get_order(S.Group.get(), S.Order.get(), S.Context.get()) != 1)
    return nullptr;
  S.M = FixedPoint(*S.Group, cPointM, *S.Context);
  S.N = FixedPoint(*S.Group, cPointN, *S.Context);
  if (!S.M || !S.N)
    return nullptr;
  // 64 bytes reduced mod the order: no bias worth the name.
  const QByteArray Wide =
      Hmac(QCryptographicHash::Sha512, Code.toLatin1(), QByteArray("tolvane code exchange") + ContextOf(Exchange));
  S.WBytes = QByteArray(cScalarSize, '\0');
  // Padding keeps leading zeros: a w of 5 becomes 31 zero bytes and then 05. Unpadded, its length
  // would vary with its value.
  if (!BN_bin2bn(reinterpret_cast<const unsigned char *>(Wide.constData()), static_cast<int>(Wide.size()), S.W.get()) ||
      BN_nnmod(S.W.get(), S.W.get(), S.Order.get(), S.Context.get()) != 1 ||
      BN_bn2binpad(S.W.get(), reinterpret_cast<unsigned char *>(S.WBytes.data()), cScalarSize) != cScalarSize)
    return nullptr;
  // Zero is refused here for StartWith's sake, since a given scalar equal to the order reduces to
  // 0. Such a share would hold only the blinding term, and Finish would always reach the identity.
  if (!Draw(*S.Scalar, *S.Order, *S.Context) || BN_is_zero(S.Scalar.get()))
    return nullptr;
  // Client: T = x·G + w·M; desktop: S = y·G + w·N.
  TPoint Share(EC_POINT_new(S.Group.get()));
  // One call computes both terms, scalar·G + w·point. The role picks the blinding point, and the
  // other side's Finish must subtract the same one.
  if (!Share || EC_POINT_mul(S.Group.get(), Share.get(), S.Scalar.get(), Role == TRole::crClient ? S.M.get() : S.N.get(),
                             S.W.get(), S.Context.get()) != 1)
    return nullptr;
  QByteArray ShareBytes = BytesOfPoint(*S.Group, *Share, *S.Context);
  if (ShareBytes.isEmpty())
    return nullptr;
  std::unique_ptr<TCodeExchange> Side(new TCodeExchange(Role, Exchange, std::move(State)));
  Side->fShare = std::move(ShareBytes);
  return Side;
}

std::unique_ptr<TCodeExchange> TCodeExchange::Start(TRole Role, const QString &Code, const TExchange &Exchange) {
  // BN_priv_rand_range draws from 0 up to order − 1; the loop draws again on 0, leaving 1 to order
  // − 1.
  return Begin(Role, Code, Exchange, [](BIGNUM &Scalar, const BIGNUM &Order, BN_CTX &) {
    do {
      if (BN_priv_rand_range(&Scalar, &Order) != 1)
        return false;
    } while (BN_is_zero(&Scalar));
    return true;
  });
}

std::unique_ptr<TCodeExchange> TCodeExchange::StartWith(TRole Role, const QString &Code, const TExchange &Exchange,
                                                        const QByteArray &Scalar) {
  // The length is checked before the conversion, which reads exactly 32 bytes whatever the array
  // holds.
  return Begin(Role, Code, Exchange, [&](BIGNUM &Into, const BIGNUM &Order, BN_CTX &Context) {
    return Scalar.size() == cScalarSize &&
           BN_bin2bn(reinterpret_cast<const unsigned char *>(Scalar.constData()), cScalarSize, &Into) != nullptr &&
           BN_nnmod(&Into, &Into, &Order, &Context) == 1;
  });
}

// A refused share uses the exchange up too, because the state is moved out before the share is
// looked at. The confirmations and the secret then stay empty, and another try needs a new
// exchange.
bool TCodeExchange::Finish(const QByteArray &PeerShare) {
  if (!fState)
    return false; // once only
  const auto State = std::move(fState); // the scalar is wiped on the way out, whatever happens
  auto &S = *State;
  const TPoint Peer = PointOf(*S.Group, PeerShare, *S.Context);
  if (!Peer)
    return false;
  // K = scalar · (peer's share − w · peer's blinding point); the cofactor of P-256 is 1.
  TPoint Unblinded(EC_POINT_new(S.Group.get()));
  TPoint Key(EC_POINT_new(S.Group.get()));
  // In order: w·point, its negative, plus the peer's share, times the scalar. The client gets x·(S
  // − w·N) = x·y·G and the desktop y·(T − w·M) = y·x·G, the same point. With different codes a
  // multiple of the blinding point is left over and the keys differ. A peer share equal to w·N or
  // w·M would cancel to the identity, whatever the scalar; the last test refuses that.
  if (!Unblinded || !Key ||
      EC_POINT_mul(S.Group.get(), Unblinded.get(), nullptr, fRole == TRole::crClient ? S.N.get() : S.M.get(), S.W.get(),
                   S.Context.get()) != 1 ||
      EC_POINT_invert(S.Group.get(), Unblinded.get(), S.Context.get()) != 1 ||
      EC_POINT_add(S.Group.get(), Unblinded.get(), Peer.get(), Unblinded.get(), S.Context.get()) != 1 ||
      EC_POINT_mul(S.Group.get(), Key.get(), nullptr, Unblinded.get(), S.Scalar.get(), S.Context.get()) != 1 ||
      EC_POINT_is_at_infinity(S.Group.get(), Key.get()) == 1)
    return false;
  const QByteArray KeyBytes = BytesOfPoint(*S.Group, *Key, *S.Context);
  if (KeyBytes.isEmpty())
    return false;
  // Sorted by role and not by own and peer, so that both sides hash the same bytes in the same
  // order.
  const QByteArray &ClientShare = fRole == TRole::crClient ? fShare : PeerShare;
  const QByteArray &DesktopShare = fRole == TRole::crClient ? PeerShare : fShare;
  // RFC 9382's transcript, with the device as A and the board as B.
  const QByteArray Transcript = WithLength(fExchange.DeviceId) + WithLength(fExchange.BoardId) +
                                WithLength(ClientShare) + WithLength(DesktopShare) + WithLength(KeyBytes) +
                                WithLength(S.WBytes);
  const QByteArray Hash = QCryptographicHash::hash(Transcript, QCryptographicHash::Sha256);
  const QByteArray Context = ContextOf(fExchange);
  // Gives 32 bytes: the first 16 key the client's confirmation, the last 16 the desktop's. With
  // separate keys, a side that is sent its own confirmation back does not take it for the peer's.
  const QByteArray Confirming = Hkdf(Hash.mid(cKeyHalf), QByteArray("ConfirmationKeys") + Context, 2 * cKeyHalf);
  const QByteArray ClientConfirms = Hmac(QCryptographicHash::Sha256, Confirming.left(cKeyHalf), Transcript);
  const QByteArray DesktopConfirms = Hmac(QCryptographicHash::Sha256, Confirming.mid(cKeyHalf), Transcript);
  fConfirmation = fRole == TRole::crClient ? ClientConfirms : DesktopConfirms;
  fPeerConfirmation = fRole == TRole::crClient ? DesktopConfirms : ClientConfirms;
  // Comes from the other half of the hash under its own label, apart from the keys behind the
  // confirmations that are sent.
  fSecret = Hkdf(Hash.left(cKeyHalf), QByteArray("tolvane secret") + Context, cMacSize);
  return true;
}

// Before Finish, or after it failed, the expected confirmation is empty. The first test makes the
// answer false then, even for an empty argument.
bool TCodeExchange::Confirms(const QByteArray &PeerConfirmation) const {
  return !fPeerConfirmation.isEmpty() && SameBytes(fPeerConfirmation, PeerConfirmation);
}

} // namespace Admission
