// SPDX-License-Identifier: GPL-3.0-or-later
// ChaCha20-Poly1305 (RFC 8439) from OpenSSL's libcrypto; the nonce is four zero bytes and the
// message's number, big-endian.
#include "web/WebSeal.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace {

constexpr int cTagSize = 16;
constexpr int cNonceSize = 12;

struct TCipherFree {
  void operator()(EVP_CIPHER_CTX *Context) const { EVP_CIPHER_CTX_free(Context); }
};
using TCipher = std::unique_ptr<EVP_CIPHER_CTX, TCipherFree>;

// Fills the last eight bytes from the end backwards, lowest byte first: counter 258 puts 1 in byte
// 10 and 2 in byte 11, and the first four bytes stay zero whatever the counter.
QByteArray NonceOf(std::uint64_t Counter) {
  QByteArray Nonce(cNonceSize, '\0');
  for (int I = 0; I < 8; ++I)
    Nonce[cNonceSize - 1 - I] = static_cast<char>((Counter >> (8 * I)) & 0xff);
  return Nonce;
}

const auto *In(const QByteArray &Data) { return reinterpret_cast<const unsigned char *>(Data.constData()); }
auto *Out(QByteArray &Data) { return reinterpret_cast<unsigned char *>(Data.data()); }

// The cipher text, then the tag; empty on failure.
QByteArray Encrypt(const QByteArray &Key, std::uint64_t Counter, const QByteArray &Plain) {
  const TCipher Context(EVP_CIPHER_CTX_new());
  const QByteArray Nonce = NonceOf(Counter);
  // The cipher text is as long as the plain text, so only the tag needs extra room: 6 bytes in
  // give 22 out.
  QByteArray Sealed(Plain.size() + cTagSize, '\0');
  int Length = 0;
  int Final = 0;
  // The order matters: the tag exists only once the final call has succeeded, and it goes right
  // behind the cipher text.
  if (!Context || EVP_EncryptInit_ex(Context.get(), EVP_chacha20_poly1305(), nullptr, In(Key), In(Nonce)) != 1 ||
      EVP_EncryptUpdate(Context.get(), Out(Sealed), &Length, In(Plain), static_cast<int>(Plain.size())) != 1 ||
      EVP_EncryptFinal_ex(Context.get(), Out(Sealed) + Length, &Final) != 1 ||
      EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_AEAD_GET_TAG, cTagSize, Out(Sealed) + Plain.size()) != 1)
    return {};
  return Sealed;
}

std::optional<QByteArray> Decrypt(const QByteArray &Key, std::uint64_t Counter, const QByteArray &Sealed) {
  // Without this check a shorter message would give a negative Size below.
  if (Sealed.size() < cTagSize)
    return std::nullopt;
  const TCipher Context(EVP_CIPHER_CTX_new());
  const QByteArray Nonce = NonceOf(Counter);
  const auto Size = static_cast<int>(Sealed.size() - cTagSize);
  QByteArray Tag = Sealed.right(cTagSize);
  QByteArray Plain(Size, '\0');
  int Length = 0;
  int Final = 0;
  // The update call writes plain text before anything is verified. The final call checks the tag,
  // which must be set before it, so Plain is returned only after that succeeds.
  if (!Context || EVP_DecryptInit_ex(Context.get(), EVP_chacha20_poly1305(), nullptr, In(Key), In(Nonce)) != 1 ||
      EVP_DecryptUpdate(Context.get(), Out(Plain), &Length, In(Sealed), Size) != 1 ||
      EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_AEAD_SET_TAG, cTagSize, Tag.data()) != 1 ||
      EVP_DecryptFinal_ex(Context.get(), Out(Plain) + Length, &Final) != 1)
    return std::nullopt;
  return Plain;
}

} // namespace

TWebSeal::TWebSeal(QByteArray SendKey, QByteArray ReceiveKey)
    : fSendKey(std::move(SendKey)), fReceiveKey(std::move(ReceiveKey)) {}

// The counter moves on even when encryption fails, so no nonce is used twice under one key. At its
// maximum it stops rather than wrapping to zero.
QByteArray TWebSeal::Seal(TSealedKind Kind, const QByteArray &Payload) {
  if (fSent == std::numeric_limits<std::uint64_t>::max())
    return {};
  return Encrypt(fSendKey, fSent++, static_cast<char>(Kind) + Payload);
}

std::optional<TOpened> TWebSeal::Open(const QByteArray &Message) {
  // At least 17 bytes means at least one byte of plain text, so front() below has a kind to read.
  if (fBroken || Message.size() < cOverhead || fReceived == std::numeric_limits<std::uint64_t>::max()) {
    fBroken = true;
    return std::nullopt;
  }
  // The number comes from our own count, not from the message: if message 3 arrives while 2 is
  // expected, the nonce differs and the tag fails.
  const auto Plain = Decrypt(fReceiveKey, fReceived, Message);
  const auto Kind = Plain ? static_cast<std::uint8_t>(Plain->front()) : 0;
  if (!Plain || (Kind != static_cast<std::uint8_t>(TSealedKind::skText) && Kind != static_cast<std::uint8_t>(TSealedKind::skBytes))) {
    fBroken = true;
    return std::nullopt;
  }
  ++fReceived;
  return TOpened{static_cast<TSealedKind>(Kind), Plain->mid(1)};
}
