// SPDX-License-Identifier: GPL-3.0-or-later
// Clipping a segment to a rectangle, down to the far-off ends that lose digits.
#include "ui/canvas/SegmentClip.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(SegmentClip, ClipsToTheRectangleAndKeepsItsLine) {
  // The rectangle is [0, 100] x [0, 50] in every case.
  const struct {
    const char *Name;
    TSegment Segment;
    std::optional<TSegment> Expected; // none: nothing of it lies inside
  } Cases[] = {
      {"inside stays as it is", {10, 10, 90, 40}, TSegment{10, 10, 90, 40}},
      {"one end outside", {50, 25, 150, 25}, TSegment{50, 25, 100, 25}},
      {"both ends outside", {-100, 0, 200, 30}, TSegment{0, 10, 100, 20}},
      {"outside altogether", {-10, 60, 200, 70}, std::nullopt},
      {"parallel to an edge and outside it", {-10, -5, 200, -5}, std::nullopt},
      {"from 1e32 to a point inside", {1.6e32, 30, 15, 30}, TSegment{100, 30, 15, 30}},
      {"from a point inside to -1e32", {15, 30, -1.6e32, 30}, TSegment{15, 30, 0, 30}},
      {"from -1e32 to 1e32 across", {-2e32, 25, 2e32, 25}, TSegment{0, 25, 100, 25}},
      {"a diagonal from -1e32 to 1e32 through the centre", {-2e32 + 50, -1e32 + 25, 2e32 + 50, 1e32 + 25},
       TSegment{0, 0, 100, 50}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSegment Segment = Case.Segment;
    const bool Inside = ClipSegment(Segment, 0, 0, 100, 50);
    ASSERT_EQ(Inside, Case.Expected.has_value());
    if (!Inside)
      continue;
    // Within a thousandth of a pixel: far ends leave rounding, never a misplaced line.
    EXPECT_NEAR(Segment.X1, Case.Expected->X1, 1e-3);
    EXPECT_NEAR(Segment.Y1, Case.Expected->Y1, 1e-3);
    EXPECT_NEAR(Segment.X2, Case.Expected->X2, 1e-3);
    EXPECT_NEAR(Segment.Y2, Case.Expected->Y2, 1e-3);
  }
}

} // namespace
