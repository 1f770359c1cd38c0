// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchStack.h"

#include "FrameImage.h"

namespace {

std::size_t BytesOf(const QImage &Image) { return static_cast<std::size_t>(Image.sizeInBytes()); }

} // namespace

void TPatchStack::Clear() {
  fPatches.clear();
  fBytes = 0;
}

void TPatchStack::Push(std::uint32_t Start, std::uint32_t End, const QRect &Region, QImage Pixels) {
  // Counted before the move below, which takes the pixels out of the parameter.
  fBytes += BytesOf(Pixels);
  fPatches.push_back({Start, End, Region, std::move(Pixels)});
  // With a budget of 100, pushing 50 onto 60 drops the 60. A patch larger than the budget empties
  // the stack, itself included.
  while (fBytes > fBudget && !fPatches.empty()) {
    fBytes -= BytesOf(fPatches.front().Pixels);
    fPatches.pop_front();
  }
}

bool TPatchStack::CanRestore(std::uint32_t Position) const {
  return !fPatches.empty() && fPatches.back().End == Position;
}

// The stack must not be empty, which a true CanRestore ensures.
std::uint32_t TPatchStack::RestoreTop(QImage &Image) {
  TPatch &Top = fPatches.back();
  if (!Top.Region.isEmpty())
    CopyRect(Top.Pixels, Top.Pixels.rect(), Image, Top.Region.topLeft());
  // Top refers into the deque, so Start is copied before pop_back destroys it.
  const std::uint32_t Start = Top.Start;
  fBytes -= BytesOf(Top.Pixels);
  fPatches.pop_back();
  return Start;
}
