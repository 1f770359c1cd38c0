// SPDX-License-Identifier: GPL-3.0-or-later
// TStrokeSmoother: turns a pen's samples into the points of a smooth stroke, as they come.
#pragma once

#include <vector>

/// A sample of the pen: where it was, in surface pixels, and its width there as a fraction of
/// the pen's (1 for a pen without pressure).
struct TPenSample {
  double X = 0;
  double Y = 0;
  float Width = 1.0F;
};

/// Drops samples that moved less than cMinMove from the last one kept (a resting pen's
/// jitter), then draws a centripetal Catmull-Rom curve through the rest, widths interpolated
/// along it, in pieces of at most cLongestPiece pixels: a fast circle of a dozen samples
/// comes out round instead of a polygon. A curve through a sample needs the next sample, so
/// each call hands out only the points that will not change: the curve up to the sample
/// before the newest, and the rest at Finish.
class TStrokeSmoother {
public:
  static constexpr double cMinMove = 0.75;
  static constexpr double cLongestPiece = 3.0;
  static constexpr int cMostPieces = 64;

  /// A new stroke: its first point is the sample itself.
  std::vector<TPenSample> Begin(const TPenSample &Sample);
  /// The points settled by this sample; none when it moved too little.
  std::vector<TPenSample> Add(const TPenSample &Sample);
  /// The rest of the stroke, ending at its last sample.
  std::vector<TPenSample> Finish();

private:
  /// Keeps Sample and returns the curve it settles.
  std::vector<TPenSample> Keep(const TPenSample &Sample);

  std::vector<TPenSample> fKept; // the last four samples kept: a segment and its two neighbours
  TPenSample fLast;              // the newest sample, kept or not
  bool fLastKept = true;
};
