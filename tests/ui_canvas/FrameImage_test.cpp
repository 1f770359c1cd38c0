// SPDX-License-Identifier: GPL-3.0-or-later
// The picture's copy onto a surface: pixel for pixel what QPainter's own copy gives, within
// the painter's system clip, on one thread or several; declined where it cannot be exact.
#include "CanvasTestSupport.h"

#include "ui/canvas/FrameImage.h"

#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace {

// A picture of noise, so a row or column out of place shows.
QImage Noise(QSize Size, qreal Dpr, QImage::Format Format = QImage::Format_ARGB32_Premultiplied) {
  // Built in a 32-bit format whatever Format asks for, because the rows are written as QRgb
  // values; the conversion comes after.
  QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
  // The seed is fixed, so each run compares the same noise and a failure can be repeated.
  std::mt19937 Random(7);
  for (int Y = 0; Y < Size.height(); ++Y) {
    auto *Row = reinterpret_cast<QRgb *>(Image.scanLine(Y));
    // Alpha is forced to 0xFF, which keeps random channels valid as premultiplied colours: none
    // can exceed its alpha.
    for (int X = 0; X < Size.width(); ++X)
      Row[X] = 0xFF000000U | (Random() & 0xFFFFFFU);
  }
  Image = Image.convertToFormat(Format);
  Image.setDevicePixelRatio(Dpr);
  return Image;
}

// One flat colour, so a pixel written outside the clip, or by a copy that was declined, differs
// from what the tests expect there.
QImage Surface(QSize Size, qreal Dpr, QImage::Format Format = QImage::Format_ARGB32_Premultiplied) {
  QImage Image(Size, Format);
  Image.fill(0xFF5A1F3C);
  Image.setDevicePixelRatio(Dpr);
  return Image;
}

// Paints Frame onto Target within Clip (empty: all) with Copy, which says whether it drew.
template <typename TCopy> bool PaintOnto(QImage &Target, const QRegion &Clip, TCopy Copy) {
  // Set on the engine before the painter begins on Target, so it acts as the system's clip and not
  // as one the painter's user set, which CopyFrame declines.
  if (!Clip.isEmpty())
    Target.paintEngine()->setSystemClip(Clip);
  // The painter ends as this function returns, so the drawing is finished before the caller
  // compares Target.
  QPainter Painter(&Target);
  return Copy(Painter);
}

// Each case draws one frame onto two equal surfaces, by drawImage and by CopyFrame, and compares
// them whole, so the pixels outside the clip count too.
TEST(CopyFrameTest, CopiesWhatQPaintersCopyWouldWithinTheSystemClip) {
  const struct {
    const char *Name;
    // The clips are in the same pixels: at ratio 2 the surface is 160 by 120 logical units, and
    // the strip from row 100, 140 high, ends at row 240, its bottom edge.
    QSize Size; // in device pixels
    qreal Dpr;
    QRegion Clip;
  } Cases[] = {
      {"the whole of a small surface", {160, 120}, 1, {}},
      {"two rectangles of it", {160, 120}, 1, QRegion(10, 5, 60, 40) | QRegion(90, 70, 50, 45)},
      {"at two device pixels a logical one", {320, 240}, 2, QRegion(0, 0, 320, 17) | QRegion(33, 100, 7, 140)},
      {"a 4K surface, on several threads", {3840, 2160}, 1, {}},
      {"two rectangles of a large surface, on several threads", {2000, 1400}, 1.5,
       QRegion(0, 0, 2000, 700) | QRegion(1000, 700, 1000, 700)},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QImage Frame = Noise(Case.Size, Case.Dpr);
    QImage Expected = Surface(Case.Size, Case.Dpr);
    PaintOnto(Expected, Case.Clip, [&](QPainter &Painter) {
      // Source mode replaces the surface's pixels without blending.
      Painter.setCompositionMode(QPainter::CompositionMode_Source);
      Painter.drawImage(QPointF(0, 0), Frame);
      return true;
    });
    QImage Actual = Surface(Case.Size, Case.Dpr);
    EXPECT_TRUE(PaintOnto(Actual, Case.Clip, [&](QPainter &Painter) { return CopyFrame(Painter, Frame); }));
    EXPECT_EQ(ImageDifference(Actual, Expected), "");
  }
}

// Each case breaks one condition of an otherwise plain copy: equal sizes, ratio 1, no system clip.
TEST(CopyFrameTest, DeclinesWhatItCannotCopyPixelForPixelAndLeavesTheSurfaceAsItWas) {
  const QSize Size(64, 48);
  const struct {
    const char *Name;
    QImage::Format SurfaceFormat;
    qreal FrameDpr;
    // Runs on the open painter just before CopyFrame; it does nothing where the format or the
    // ratio is already the mismatch.
    void (*Prepare)(QPainter &);
  } Cases[] = {
      {"a surface of another format", QImage::Format_RGB888, 1, [](QPainter &) {}},
      {"a frame of another pixel ratio", QImage::Format_ARGB32_Premultiplied, 2, [](QPainter &) {}},
      {"a scaled painter", QImage::Format_ARGB32_Premultiplied, 1, [](QPainter &Painter) { Painter.scale(2, 2); }},
      {"a painter moved by half a pixel", QImage::Format_ARGB32_Premultiplied, 1,
       [](QPainter &Painter) { Painter.translate(0.5, 0); }},
      {"a painter clipped by its user", QImage::Format_ARGB32_Premultiplied, 1,
       [](QPainter &Painter) { Painter.setClipRect(0, 0, 10, 10); }},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const QImage Frame = Noise(Size, Case.FrameDpr);
    QImage Actual = Surface(Size, 1, Case.SurfaceFormat);
    // A deep copy, so nothing written to Actual can reach it.
    const QImage Before = Actual.copy();
    EXPECT_FALSE(PaintOnto(Actual, {}, [&](QPainter &Painter) {
      Case.Prepare(Painter);
      return CopyFrame(Painter, Frame);
    }));
    EXPECT_EQ(ImageDifference(Actual, Before), "");
  }
}

} // namespace
