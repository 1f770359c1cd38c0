// SPDX-License-Identifier: GPL-3.0-or-later
// Undo checkpoints: runs near the top patch join it, runs far from it keep a patch of their
// own, and putting them back gives the picture before them either way.
#include "CanvasTestSupport.h"

#include "ui/canvas/PatchStack.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(PatchStackTest, JoinsRunsNearTheTopPatchKeepsFarOnesApartAndPutsBothBack) {
  QImage Image(400, 300, QImage::Format_ARGB32_Premultiplied);
  Image.fill(0xFF204060U);
  const QImage Original = Image.copy();
  TPatchStack Stack;
  Stack.SetBudget(std::size_t{1} << 30);
  const TStrokeBrush Pen;
  // Each run is "drawn" as a fill of its region in a colour of its own, after its save.
  const auto Run = [&](std::size_t Start, const QRect &Region, QRgb Colour) {
    Stack.Save(Image, Start, Start + 10, Region, Pen);
    QPainter(&Image).fillRect(Region, QColor::fromRgba(Colour));
  };
  Run(0, QRect(10, 10, 20, 20), 0xFFFF0000U);
  Run(10, QRect(25, 15, 20, 20), 0xFF00FF00U); // beside it: one patch of both
  EXPECT_EQ(Stack.Bytes(), std::size_t{35} * 25 * 4);
  Run(20, QRect(350, 250, 20, 20), 0xFF0000FFU); // across the picture: a patch of its own
  EXPECT_EQ(Stack.Bytes(), (std::size_t{35} * 25 + 20 * 20) * 4);

  TStrokeBrush At;
  EXPECT_EQ(Stack.RestoreTop(Image, At), 20U);
  EXPECT_EQ(Stack.RestoreTop(Image, At), 0U);
  EXPECT_FALSE(Stack.CanRestore(0));
  EXPECT_EQ(ImageDifference(Image, Original), "");
}

} // namespace
