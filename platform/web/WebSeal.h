// SPDX-License-Identifier: GPL-3.0-or-later
// TWebSeal: one page session's ChaCha20-Poly1305 in both directions. Each message is sealed
// under its direction's key with a nonce counted from zero and never sent; a message replayed,
// reordered, dropped, cut or altered fails to open, and nothing of it comes out.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

/// What a sealed message carries, as its first byte inside the seal: the socket's own two
/// kinds of message.
enum class TSealedKind : std::uint8_t { skText = 1, skBytes = 2 };

struct TOpened {
  TSealedKind Kind = TSealedKind::skText;
  QByteArray Payload;
};

class TWebSeal {
public:
  static constexpr int cOverhead = 1 + 16; ///< the kind byte and the tag

  TWebSeal(QByteArray SendKey, QByteArray ReceiveKey);

  /// The next message out; empty once the counter is spent (never, in practice).
  [[nodiscard]] QByteArray Seal(TSealedKind Kind, const QByteArray &Payload);
  /// The next message in; none when it is not the one expected, whole and unaltered. After
  /// a failure nothing more opens: the session is over.
  [[nodiscard]] std::optional<TOpened> Open(const QByteArray &Message);

private:
  const QByteArray fSendKey;
  const QByteArray fReceiveKey;
  std::uint64_t fSent = 0;
  std::uint64_t fReceived = 0;
  bool fBroken = false;
};
