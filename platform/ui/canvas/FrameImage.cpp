// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameImage.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t cLargePage = std::size_t{2} << 20;

} // namespace

QImage NewFrameImage(QSize Size, QImage::Format Format) {
  const int Depth = QImage::toPixelFormat(Format).bitsPerPixel();
  if (Size.isEmpty() || Depth % 8 != 0)
    return QImage(Size, Format);
  // Rows of whole 32-bit words, as QImage lays them out itself.
  const auto BytesPerLine = static_cast<qsizetype>((static_cast<std::size_t>(Size.width()) * (Depth / 8) + 3) / 4 * 4);
  const auto Bytes = static_cast<std::size_t>(BytesPerLine) * static_cast<std::size_t>(Size.height());
  if (Bytes < cLargePage)
    return QImage(Size, Format);
  void *Bits = std::aligned_alloc(cLargePage, (Bytes + cLargePage - 1) / cLargePage * cLargePage);
  if (Bits == nullptr)
    throw std::bad_alloc();
  // Only advice: a system without large pages backs the image with small ones.
  (void)madvise(Bits, Bytes, MADV_HUGEPAGE);
  return QImage(static_cast<uchar *>(Bits), Size.width(), Size.height(), BytesPerLine, Format,
                [](void *Owned) { std::free(Owned); }, Bits);
}
