// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client's smoothing: a fast circle comes out round, a straight line stays
// straight, the curve goes through the samples it keeps, and what it hands out as the pen
// moves is never taken back.
#include "StrokeSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Everything the smoother hands out for Samples, as the pen gives them.
std::vector<TPenSample> Smoothed(const std::vector<TPenSample> &Samples) {
  TStrokeSmoother Smoother;
  std::vector<TPenSample> Out = Smoother.Begin(Samples.front());
  for (std::size_t idx = 1; idx < Samples.size(); ++idx) {
    const auto More = Smoother.Add(Samples[idx]);
    Out.insert(Out.end(), More.begin(), More.end());
  }
  const auto Rest = Smoother.Finish();
  Out.insert(Out.end(), Rest.begin(), Rest.end());
  return Out;
}

// How far the points stray from Radius around (CX, CY), as a fraction of it. The polyline
// between them counts too: its middles are where a polygon falls short.
double RadiusSpread(const std::vector<TPenSample> &Points, double CX, double CY, double Radius) {
  double Worst = 0;
  for (std::size_t idx = 0; idx < Points.size(); ++idx) {
    const auto &P = Points[idx];
    const auto &Q = Points[idx + 1 < Points.size() ? idx + 1 : idx];
    for (const double T : {0.0, 0.5}) {
      const double X = P.X + (Q.X - P.X) * T;
      const double Y = P.Y + (Q.Y - P.Y) * T;
      Worst = std::max(Worst, std::abs(std::hypot(X - CX, Y - CY) - Radius) / Radius);
    }
  }
  return Worst;
}

TEST(StrokeSmoother, AFastCircleOfFourteenSamplesComesOutRound) {
  constexpr double Radius = 150;
  std::vector<TPenSample> Samples;
  for (int idx = 0; idx <= 14; ++idx) {
    const double Angle = 2 * std::numbers::pi * idx / 14;
    Samples.push_back({400 + Radius * std::cos(Angle), 300 + Radius * std::sin(Angle), 1.0F});
  }
  // As drawn point to point, the 14-gon falls 2.5 % short between its samples.
  EXPECT_GT(RadiusSpread(Samples, 400, 300, Radius), 0.02);
  const auto Points = Smoothed(Samples);
  EXPECT_LT(RadiusSpread(Points, 400, 300, Radius), 0.02);
  // From the second sample to the one before the last, where the curve knows where the pen
  // went on both sides, it is round to a few tenths of a per cent.
  const auto Find = [&](const TPenSample &Sample) {
    return std::ranges::find_if(Points, [&](const TPenSample &P) { return P.X == Sample.X && P.Y == Sample.Y; });
  };
  const auto From = Find(Samples[1]);
  const auto To = Find(Samples[13]);
  ASSERT_LT(From, To);
  const std::vector<TPenSample> Middle(From, To + 1);
  EXPECT_LT(RadiusSpread(Middle, 400, 300, Radius), 0.005);
  // In pieces of at most a few pixels.
  for (std::size_t idx = 1; idx < Points.size(); ++idx)
    EXPECT_LE(std::hypot(Points[idx].X - Points[idx - 1].X, Points[idx].Y - Points[idx - 1].Y),
              TStrokeSmoother::cLongestPiece + 0.5);
}

TEST(StrokeSmoother, AStraightLineStaysStraightAndTheCurveGoesThroughEverySample) {
  std::vector<TPenSample> Samples;
  for (int idx = 0; idx < 8; ++idx)
    Samples.push_back({10.0 + 37.0 * idx * idx / 7, 50, 1.0F}); // uneven spacing, as a hand speeds up
  const auto Points = Smoothed(Samples);
  double LastX = -1;
  for (const auto &Point : Points) {
    EXPECT_DOUBLE_EQ(Point.Y, 50);
    EXPECT_GT(Point.X, LastX); // no overshoot backwards
    LastX = Point.X;
  }
  for (const auto &Sample : Samples)
    EXPECT_TRUE(std::ranges::any_of(Points, [&](const TPenSample &P) { return P.X == Sample.X && P.Y == Sample.Y; }))
        << Sample.X;
  EXPECT_EQ(Points.front().X, Samples.front().X);
  EXPECT_EQ(Points.back().X, Samples.back().X);
}

TEST(StrokeSmoother, WidthsGoFromSampleToSampleWithoutOvershoot) {
  const std::vector<TPenSample> Samples{{0, 0, 0.2F}, {40, 10, 0.8F}, {80, 0, 0.4F}, {120, 10, 1.0F}};
  const auto Points = Smoothed(Samples);
  std::size_t Sample = 0;
  for (std::size_t idx = 1; idx < Points.size(); ++idx) {
    const float Low = std::min(Samples[Sample].Width, Samples[Sample + 1].Width);
    const float High = std::max(Samples[Sample].Width, Samples[Sample + 1].Width);
    EXPECT_GE(Points[idx].Width, Low - 1e-6F);
    EXPECT_LE(Points[idx].Width, High + 1e-6F);
    if (Points[idx].X == Samples[Sample + 1].X)
      ++Sample;
  }
  EXPECT_EQ(Sample, Samples.size() - 1);
}

TEST(StrokeSmoother, JitterIsDroppedButTheLastSampleEndsTheStroke) {
  TStrokeSmoother Smoother;
  EXPECT_EQ(Smoother.Begin({100, 100, 1.0F}).size(), 1U);
  EXPECT_TRUE(Smoother.Add({100.3, 100.2, 1.0F}).empty()); // a resting pen's tremor
  EXPECT_TRUE(Smoother.Add({std::numeric_limits<double>::infinity(), 100, 1.0F}).empty()); // no place at all
  const auto Rest = Smoother.Finish();
  ASSERT_EQ(Rest.size(), 1U);
  EXPECT_DOUBLE_EQ(Rest.back().X, 100.3);
  EXPECT_DOUBLE_EQ(Rest.back().Y, 100.2);
  // A tap: nothing but its first point.
  TStrokeSmoother Tap;
  EXPECT_EQ(Tap.Begin({5, 5, 1.0F}).size(), 1U);
  EXPECT_TRUE(Tap.Finish().empty());
}

} // namespace
