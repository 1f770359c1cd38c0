// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a sealed message of a page's socket: they never open, whatever they
// are; as a payload they come back whole once sealed, and sealed then altered in any one
// bit they do not open, nor does anything after them.
#include "web/WebSeal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const QByteArray Bytes(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
  const QByteArray Up(32, 'u');
  const QByteArray Down(32, 'd');
  if (TWebSeal Stranger(Down, Up); Stranger.Open(Bytes))
    std::abort();

  TWebSeal Page(Up, Down);
  TWebSeal Desktop(Down, Up);
  const auto Kind = Size % 2 ? TSealedKind::skBytes : TSealedKind::skText;
  const auto Opened = Desktop.Open(Page.Seal(Kind, Bytes));
  if (!Opened || Opened->Kind != Kind || Opened->Payload != Bytes)
    std::abort();
  if (Size == 0)
    return 0;
  QByteArray Altered = Page.Seal(Kind, Bytes);
  const auto Bit = (static_cast<std::size_t>(Data[0]) * 131 + Size) % (static_cast<std::size_t>(Altered.size()) * 8);
  Altered[static_cast<qsizetype>(Bit / 8)] = static_cast<char>(Altered[static_cast<qsizetype>(Bit / 8)] ^ (1 << (Bit % 8)));
  if (Desktop.Open(Altered) || Desktop.Open(Page.Seal(Kind, Bytes)))
    std::abort();
  return 0;
}
