// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandList.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<TCanvasCommand>, "commands are copied as bytes");

namespace {

std::size_t PageSize() {
  static const auto Size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return Size;
}

std::size_t RoundUpToPage(std::size_t Bytes) { return (Bytes + PageSize() - 1) / PageSize() * PageSize(); }

} // namespace

TCommandList::TCommandList(std::size_t Reserve) { this->Reserve(Reserve, 1); }

TCommandList::TCommandList(std::span<const TCanvasCommand> Commands, std::size_t Reserve) {
  this->Reserve(std::max(Reserve, Commands.size()), std::max<std::size_t>(Commands.size(), 1));
  if (!Commands.empty())
    std::memcpy(fData, Commands.data(), Commands.size_bytes());
  fSize = fWritten = Commands.size();
}

TCommandList::~TCommandList() {
  if (fMapped != 0)
    munmap(fData, fMapped);
}

// Address space only: with no swap to back it the system lends pages as they are touched.
// A system that refuses so much (a strict overcommit policy, a ulimit) is asked for less,
// down to AtLeast.
void TCommandList::Reserve(std::size_t Wanted, std::size_t AtLeast) {
  for (std::size_t Count = std::max(Wanted, AtLeast);; Count = std::max(Count / 2, AtLeast)) {
    const std::size_t Bytes = RoundUpToPage(Count * sizeof(TCanvasCommand));
    void *Block = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (Block != MAP_FAILED) {
      // Large pages where the system has them: a copy of a million commands into fresh
      // memory took 180-190 ms of page faults here, 8 ms so (130 ms the first time, while the
      // system made large pages free). Only advice.
      (void)madvise(Block, Bytes, MADV_HUGEPAGE);
      fData = static_cast<TCanvasCommand *>(Block);
      fMapped = Bytes;
      fCapacity = Bytes / sizeof(TCanvasCommand);
      return;
    }
    if (Count == AtLeast)
      throw std::bad_alloc();
  }
}

// Past the reservation, as a vector grows: a new block and a copy.
void TCommandList::Move(std::size_t Commands) {
  TCanvasCommand *Old = fData;
  const std::size_t OldMapped = fMapped;
  Reserve(std::max(Commands, fSize + 1), fSize + 1);
  if (fSize > 0)
    std::memcpy(fData, Old, fSize * sizeof(TCanvasCommand));
  fWritten = fSize;
  munmap(Old, OldMapped);
}

void TCommandList::Shorten(std::size_t Count) { fSize = std::min(fSize, Count); }

void TCommandList::Trim() {
  const std::size_t Keep = RoundUpToPage(fSize * sizeof(TCanvasCommand));
  const std::size_t Written = RoundUpToPage(fWritten * sizeof(TCanvasCommand));
  // Private anonymous pages given back read as zeros if touched again: nothing past the
  // list is read before it is written.
  if (Written > Keep)
    madvise(reinterpret_cast<char *>(fData) + Keep, Written - Keep, MADV_DONTNEED);
  fWritten = fSize;
}

std::size_t TCommandList::Bytes() const { return RoundUpToPage(fWritten * sizeof(TCanvasCommand)); }
