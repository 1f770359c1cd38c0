// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameImage.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t cLargePage = std::size_t{2} << 20;

// Rows of whole 32-bit words, as QImage lays them out itself.
qsizetype BytesPerLine(int Width, int Depth) {
  return static_cast<qsizetype>((static_cast<std::size_t>(Width) * static_cast<std::size_t>(Depth / 8) + 3) / 4 * 4);
}

// An image over Bits, which it frees when the last copy goes.
QImage Over(void *Bits, QSize Size, qsizetype Line, QImage::Format Format) {
  if (Bits == nullptr)
    throw std::bad_alloc();
  return QImage(static_cast<uchar *>(Bits), Size.width(), Size.height(), Line, Format,
                [](void *Owned) { std::free(Owned); }, Bits);
}

} // namespace

QImage NewFrameImage(QSize Size, QImage::Format Format) {
  const int Depth = QImage::toPixelFormat(Format).bitsPerPixel();
  if (Size.isEmpty() || Depth % 8 != 0)
    return QImage(Size, Format);
  const qsizetype Line = BytesPerLine(Size.width(), Depth);
  const auto Bytes = static_cast<std::size_t>(Line) * static_cast<std::size_t>(Size.height());
  if (Bytes < cLargePage)
    return QImage(Size, Format);
  void *Bits = std::aligned_alloc(cLargePage, (Bytes + cLargePage - 1) / cLargePage * cLargePage);
  // Only advice: a system without large pages backs the image with small ones.
  if (Bits != nullptr)
    (void)madvise(Bits, Bytes, MADV_HUGEPAGE);
  return Over(Bits, Size, Line, Format);
}

QImage NewTransparentImage(QSize Size) {
  Size = Size.expandedTo(QSize(1, 1));
  const qsizetype Line = BytesPerLine(Size.width(), 32);
  return Over(std::calloc(static_cast<std::size_t>(Line) * static_cast<std::size_t>(Size.height()), 1), Size, Line,
              QImage::Format_ARGB32_Premultiplied);
}
