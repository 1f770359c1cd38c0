// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a stroke in progress ("SceneProgress", a page's "progress" data): what
// decodes encodes back to exactly the same bytes.
#include "ink/InkProgress.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const auto Message = DecodeInkProgress({Data, Size});
  if (!Message)
    return 0;
  if (Message->Stroke == 0 || (Message->Cancel && !Message->Points.empty()) ||
      (!Message->Widths.empty() && Message->Widths.size() != Message->Points.size()))
    __builtin_trap();
  const auto Again = EncodeInkProgress(*Message);
  if (Again.size() != Size || !std::equal(Again.begin(), Again.end(), Data))
    __builtin_trap();
  return 0;
}
