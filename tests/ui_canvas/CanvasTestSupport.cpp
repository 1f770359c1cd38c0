// SPDX-License-Identifier: GPL-3.0-or-later
// Image comparison and drawings shared by the canvas tests.
#include "CanvasTestSupport.h"

#include <cstring>
#include <sstream>

// Compares two images for a readable test failure and builds a wide stroke for canvas tests. The
// comparison stops at a different size or format; otherwise it compares whole rows and goes
// through single pixels only in a row that differs.
std::string ImageDifference(const QImage &Actual, const QImage &Expected) {
  std::ostringstream Out;
  if (Actual.size() != Expected.size() || Actual.format() != Expected.format()) {
    Out << "size or format differs: " << Actual.width() << "x" << Actual.height() << " format "
        << Actual.format() << " against " << Expected.width() << "x" << Expected.height()
        << " format " << Expected.format();
    return Out.str();
  }
  const auto PixelBytes = static_cast<std::size_t>(Actual.depth() / 8);
  // Counts pixel bytes only, since a scan line may end in padding that is no part of the picture.
  const auto RowBytes = static_cast<std::size_t>(Actual.width()) * PixelBytes;
  int Differing = 0;
  for (int Y = 0; Y < Actual.height(); ++Y) {
    if (std::memcmp(Actual.constScanLine(Y), Expected.constScanLine(Y), RowBytes) == 0)
      continue;
    for (int X = 0; X < Actual.width(); ++X) {
      const auto Offset = static_cast<std::size_t>(X) * PixelBytes;
      if (std::memcmp(Actual.constScanLine(Y) + Offset, Expected.constScanLine(Y) + Offset, PixelBytes) == 0)
        continue;
      // The old count is tested, so only the first differing pixel is described.
      if (Differing++ == 0)
        Out << "first at (" << X << ", " << Y << "): " << std::hex << Actual.pixel(X, Y)
            << " against " << Expected.pixel(X, Y) << std::dec;
    }
  }
  if (Differing > 0)
    Out << "; " << Differing << " pixels differ";
  return Out.str();
}

TSceneAction CanvasWideZigzag() {
  TSceneAction Zigzag = MakeAction(TSceneActionType::saFreehand);
  // The inclusive bound gives 257 points; point 8, for example, is (0, 1/6).
  for (std::size_t idx = 0; idx <= 256; ++idx)
    Zigzag.Points.push_back({static_cast<float>(idx % 2), static_cast<float>(idx % 7) / 6.0F});
  Zigzag.PointCount = static_cast<std::uint32_t>(Zigzag.Points.size());
  return Zigzag;
}
