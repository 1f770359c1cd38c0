// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a view message, as a client reads what the desktop tells it of the
// board: nothing crashes or allocates past the bytes, every edit applies to a copy or is
// refused, and a whole board packed again from what was read reads back to the same bytes.
#include "board/BoardView.h"

#include <algorithm>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const auto Message = DecodeView({Data, Size});
  if (!Message)
    return 0;
  TBoardPicture Copy{.Background = 0, .Actions = std::vector<TSceneAction>(3), .Mine = std::vector<bool>(3)};
  (void)ApplyView(Copy, *Message);
  if (Copy.Actions.size() != Copy.Mine.size())
    __builtin_trap();
  if (const auto *Whole = std::get_if<TBoardPicture>(&*Message)) {
    const auto Packed = EncodeBoardView(Whole->Background, Whole->Actions, Whole->Mine);
    const auto Again = DecodeView(Packed);
    if (!Again)
      __builtin_trap();
    const auto &Read = std::get<TBoardPicture>(*Again);
    const auto Repacked = EncodeBoardView(Read.Background, Read.Actions, Read.Mine);
    if (Repacked != Packed)
      __builtin_trap();
  }
  return 0;
}
