// SPDX-License-Identifier: GPL-3.0-or-later
// Undo checkpoints: put back newest first they give the picture before each run, and the
// oldest go once the patches pass their budget.
#include "CanvasTestSupport.h"

#include "ui/canvas/PatchStack.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(PatchStackTest, PutsRunsBackNewestFirstAndDropsTheOldestPastItsBudget) {
  QImage Image(400, 300, QImage::Format_ARGB32_Premultiplied);
  Image.fill(0xFF204060U);
  TPatchStack Stack;
  constexpr std::size_t cPatchBytes = std::size_t{20} * 20 * 4;
  Stack.SetBudget(2 * cPatchBytes);
  // Each run is "drawn" as a fill of its region in a colour of its own, after its save.
  const auto Run = [&](std::uint32_t Start, const QRect &Region, QRgb Colour) {
    Stack.Push(Start, Start + 1, Region, Image.copy(Region));
    QPainter(&Image).fillRect(Region, QColor::fromRgba(Colour));
  };
  Run(0, QRect(10, 10, 20, 20), 0xFFFF0000U);
  const QImage AfterOne = Image.copy();
  Run(1, QRect(25, 15, 20, 20), 0xFF00FF00U);
  const QImage AfterTwo = Image.copy();
  Run(2, QRect(350, 250, 20, 20), 0xFF0000FFU);
  EXPECT_EQ(Stack.Bytes(), 2 * cPatchBytes) << "the oldest went";

  ASSERT_TRUE(Stack.CanRestore(3));
  EXPECT_EQ(Stack.RestoreTop(Image), 2U);
  EXPECT_EQ(ImageDifference(Image, AfterTwo), "");
  EXPECT_EQ(Stack.RestoreTop(Image), 1U);
  EXPECT_EQ(ImageDifference(Image, AfterOne), "");
  EXPECT_FALSE(Stack.CanRestore(1));
  EXPECT_TRUE(Stack.Empty());
}

} // namespace
