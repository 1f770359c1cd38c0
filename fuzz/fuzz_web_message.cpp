// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a drawing page's text message: read as the server reads it, and, as a
// join, its fields must come out of exactly their sizes or not at all.
#include "web/WebMessages.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const QString Text = QString::fromUtf8(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
  const auto Message = ParsePageMessage(Text, 4096);
  if (!Message)
    return 0;
  (void)JoinVersion(*Message);
  if (const auto Join = ParseJoin(*Message)) {
    if (Join->Device.size() != 16 || Join->Device == QByteArray(16, '\0') || Join->Name.size() > 64 ||
        Join->Nonce.size() != 16 || Join->Key.size() != 32 || (!Join->Proof.isEmpty() && Join->Proof.size() != 32))
      std::abort();
  }
  return 0;
}
