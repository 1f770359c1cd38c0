// SPDX-License-Identifier: GPL-3.0-or-later
// X25519 and HKDF from OpenSSL's libcrypto, HMAC-SHA256 from Qt Core.
#include "web/WebKeys.h"

#include <QMessageAuthenticationCode>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace WebKeys {

namespace {

// Deleters for the smart pointers below, so every early return in the functions that follow still
// releases its OpenSSL key or context.
struct TKeyFree {
  void operator()(EVP_PKEY *Key) const { EVP_PKEY_free(Key); }
};
struct TContextFree {
  void operator()(EVP_PKEY_CTX *Context) const { EVP_PKEY_CTX_free(Context); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TContext = std::unique_ptr<EVP_PKEY_CTX, TContextFree>;

// Views the array's own buffer as OpenSSL's byte type without copying, so the pointer holds only
// while Data lives unchanged.
const auto *Bytes(const QByteArray &Data) { return reinterpret_cast<const unsigned char *>(Data.constData()); }

QByteArray PublicOf(const EVP_PKEY *Key) {
  QByteArray Public(cKeySize, '\0');
  std::size_t Size = Public.size();
  // Size goes in as the buffer's capacity and comes back as the bytes written; a failure or any
  // length but 32 yields an empty array.
  if (EVP_PKEY_get_raw_public_key(Key, reinterpret_cast<unsigned char *>(Public.data()), &Size) != 1 || Size != cKeySize)
    return {};
  return Public;
}

QByteArray Mac(const QByteArray &Key, const char *Purpose, const THandshake &Handshake) {
  QMessageAuthenticationCode Code(QCryptographicHash::Sha256, Key);
  // Purpose goes in first, without its terminating zero, so a MAC made for one purpose does not
  // match one made for another over the same handshake.
  Code.addData(QByteArray(Purpose));
  Code.addData(Handshake.Transcript());
  return Code.result();
}

} // namespace

QByteArray THandshake::Transcript() const {
  // Both sides must join the fields in this order: it feeds the token's MAC and is the salt of
  // every derived key, so a change on one side makes them all differ.
  return BoardId + DeviceId + DesktopNonce + DesktopKey + PageNonce + PageKey;
}

Admission::TExchange THandshake::Exchange() const {
  // The gate MACs board, device, listener nonce and client nonce in a row: with each side's
  // key after its nonce these are the transcript's bytes.
  return {BoardId, DeviceId, DesktopNonce + DesktopKey, PageNonce + PageKey};
}

TKeyPair KeyPairOf(const QByteArray &Private) {
  // X25519 takes only a 32-byte private key; any other length gives no key, and the caller gets a
  // pair with both halves empty.
  const TKey Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Bytes(Private), Private.size()));
  if (!Key)
    return {};
  return {Private, PublicOf(Key.get())};
}

TKeyPair NewKeyPair() { return KeyPairOf(Admission::RandomBytes(cKeySize)); }

std::optional<QByteArray> Shared(const QByteArray &Private, const QByteArray &PeerPublic) {
  if (Private.size() != cKeySize || PeerPublic.size() != cKeySize)
    return std::nullopt;
  const TKey Own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Bytes(Private), Private.size()));
  const TKey Peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, Bytes(PeerPublic), PeerPublic.size()));
  if (!Own || !Peer)
    return std::nullopt;
  const TContext Context(EVP_PKEY_CTX_new(Own.get(), nullptr));
  QByteArray Result(cKeySize, '\0');
  std::size_t Size = Result.size();
  // The steps run left to right and stop at the first failure: the context must be initialised
  // before it takes the peer's key, and have that before it derives.
  if (!Context || EVP_PKEY_derive_init(Context.get()) != 1 || EVP_PKEY_derive_set_peer(Context.get(), Peer.get()) != 1 ||
      EVP_PKEY_derive(Context.get(), reinterpret_cast<unsigned char *>(Result.data()), &Size) != 1 || Size != cKeySize)
    return std::nullopt;
  // A small-order peer key forces the all-zero result, whatever our key: nothing secret.
  if (Admission::SameBytes(Result, QByteArray(cKeySize, '\0')))
    return std::nullopt;
  return Result;
}

// Salt enters the extract step and Label the expand step, so one key and salt give unrelated
// outputs under different labels. A failure returns an empty array, as does a Size past HKDF's
// limit of 255 * 32 = 8160 bytes.
QByteArray Hkdf(const QByteArray &Key, const QByteArray &Salt, const QByteArray &Label, int Size) {
  const TContext Context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  QByteArray Result(Size, '\0');
  std::size_t Length = Result.size();
  if (!Context || EVP_PKEY_derive_init(Context.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(Context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_salt(Context.get(), Bytes(Salt), Salt.size()) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_key(Context.get(), Bytes(Key), Key.size()) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(Context.get(), Bytes(Label), Label.size()) != 1 ||
      EVP_PKEY_derive(Context.get(), reinterpret_cast<unsigned char *>(Result.data()), &Length) != 1 ||
      Length != static_cast<std::size_t>(Size))
    return {};
  return Result;
}

QByteArray TokenProof(const QString &Token, const THandshake &Handshake) {
  return Mac(Token.toUtf8(), "tolvane token", Handshake);
}

QByteArray SecretProof(const QByteArray &Secret, const THandshake &Handshake) {
  return Admission::SessionProof(Secret, Handshake.Exchange());
}

// The transcript as salt ties the secret to this handshake: the same token used with fresh nonces
// and keys yields another secret.
QByteArray SecretFromToken(const QString &Token, const QByteArray &Shared, const THandshake &Handshake) {
  // The shared key goes in too: whoever photographs the QR code and records the join
  // learns nothing of the secret.
  return Hkdf(Shared + Token.toUtf8(), Handshake.Transcript(), "tolvane page secret");
}

TSessionKeys SessionKeys(const QByteArray &Shared, const QByteArray &Secret, const THandshake &Handshake) {
  // With an empty Secret the shared key alone is the input. Both sides must join the two in this
  // order.
  const QByteArray Key = Shared + Secret;
  const QByteArray Salt = Handshake.Transcript();
  // Only the label differs between the directions, so the page must use the same two strings. A
  // derivation that fails leaves its member empty.
  return {Hkdf(Key, Salt, "tolvane page to desktop"), Hkdf(Key, Salt, "tolvane desktop to page")};
}

} // namespace WebKeys
