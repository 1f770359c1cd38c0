// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameImage.h"

#include <QPaintEngine>
#include <QPainter>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t cLargePage = std::size_t{2} << 20;
// A copy this large goes on several threads; a thread's start costs tens of microseconds.
constexpr std::size_t cThreadedCopyBytes = std::size_t{4} << 20;
constexpr unsigned cCopyThreads = 4;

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

// A fresh backing store holds none of its pages yet: taking those of [From, To) in one call
// cost about half of faulting them in one by one here. Only advice: a system without the
// call faults them in as it writes.
void TakePages(uchar *From, uchar *To) {
  const auto Page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t First = reinterpret_cast<std::uintptr_t>(From) / Page * Page;
  const std::uintptr_t End = reinterpret_cast<std::uintptr_t>(To);
  unsigned char Resident = 0;
  if (End <= First || mincore(reinterpret_cast<void *>(First), Page, &Resident) != 0 || (Resident & 1U) != 0)
    return;
#ifdef MADV_POPULATE_WRITE
  (void)madvise(reinterpret_cast<void *>(First), End - First, MADV_POPULATE_WRITE);
#endif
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

void CopyRect(const QImage &From, const QRect &Rect, QImage &To, QPoint At) {
  if (Rect.isEmpty())
    return;
  const auto Pixel = static_cast<std::size_t>(From.depth() / 8);
  const auto RowBytes = static_cast<std::size_t>(Rect.width()) * Pixel;
  for (int Row = 0; Row < Rect.height(); ++Row)
    std::memcpy(To.scanLine(At.y() + Row) + static_cast<std::size_t>(At.x()) * Pixel,
                From.constScanLine(Rect.top() + Row) + static_cast<std::size_t>(Rect.left()) * Pixel, RowBytes);
}

bool CopyFrame(QPainter &Painter, const QImage &Frame) {
  QPaintEngine *Engine = Painter.paintEngine();
  QPaintDevice *Device = Engine != nullptr ? Engine->paintDevice() : nullptr;
  if (Device == nullptr || Device->devType() != QInternal::Image || Painter.hasClipping() ||
      !Painter.worldTransform().isIdentity())
    return false;
  auto &Target = *static_cast<QImage *>(Device);
  const QTransform Transform = Painter.deviceTransform();
  const qreal Ratio = Frame.devicePixelRatio();
  if (Target.format() != Frame.format() || Transform.type() > QTransform::TxScale || Transform.m11() != Ratio ||
      Transform.m22() != Ratio || Transform.dx() != std::round(Transform.dx()) ||
      Transform.dy() != std::round(Transform.dy()))
    return false;
  const QPoint Origin(static_cast<int>(Transform.dx()), static_cast<int>(Transform.dy()));
  QRegion Region(QRect(Origin, Frame.size()) & Target.rect());
  if (const QRegion System = Engine->systemClip(); !System.isEmpty())
    Region &= System;

  const auto Pixel = static_cast<std::size_t>(Frame.depth() / 8);
  uchar *Bits = Target.bits(); // the engine holds the only reference while it paints
  const auto Line = Target.bytesPerLine();
  std::size_t Bytes = 0;
  for (const QRect &Rect : Region)
    Bytes += static_cast<std::size_t>(Rect.width()) * static_cast<std::size_t>(Rect.height()) * Pixel;
  const unsigned Threads =
      Bytes < cThreadedCopyBytes ? 1U : std::clamp(std::thread::hardware_concurrency(), 1U, cCopyThreads);
  // Band Band of Threads of every rectangle's rows.
  const auto CopyBand = [&](unsigned Band) {
    for (const QRect &Rect : Region) {
      const int From = Rect.top() + Rect.height() * static_cast<int>(Band) / static_cast<int>(Threads);
      const int To = Rect.top() + Rect.height() * static_cast<int>(Band + 1) / static_cast<int>(Threads);
      if (Threads > 1)
        TakePages(Bits + From * Line, Bits + To * Line);
      for (int Y = From; Y < To; ++Y)
        std::memcpy(Bits + Y * Line + static_cast<std::size_t>(Rect.left()) * Pixel,
                    Frame.constScanLine(Y - Origin.y()) + static_cast<std::size_t>(Rect.left() - Origin.x()) * Pixel,
                    static_cast<std::size_t>(Rect.width()) * Pixel);
    }
  };
  {
    std::vector<std::jthread> Helpers;
    for (unsigned Band = 1; Band < Threads; ++Band)
      Helpers.emplace_back(CopyBand, Band);
    CopyBand(0);
  }
  return true;
}
