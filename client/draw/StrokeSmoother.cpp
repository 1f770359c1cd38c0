// SPDX-License-Identifier: GPL-3.0-or-later
// A centripetal Catmull-Rom curve (Barry and Goldman's pyramid), one segment at a time.
#include "StrokeSmoother.h"

#include <algorithm>
#include <cmath>

namespace {

double Distance(const TPenSample &A, const TPenSample &B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

TPenSample Mix(const TPenSample &A, const TPenSample &B, double T) {
  return {A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T, A.Width + (B.Width - A.Width) * static_cast<float>(T)};
}

// Where the curve would come from before its first sample, or go after its last: the
// neighbour mirrored, so the end segments bend no more than their neighbours ask.
TPenSample Mirror(const TPenSample &Through, const TPenSample &From) {
  return {2 * Through.X - From.X, 2 * Through.Y - From.Y, Through.Width};
}

// The points of the curve from P1 to P2 (P1 left out, P2 included), with P0 and P3 its
// neighbours. Knots are spaced by the square root of the distances: no cusps, no loops.
void Segment(const TPenSample &P0, const TPenSample &P1, const TPenSample &P2, const TPenSample &P3,
             std::vector<TPenSample> &Out) {
  const double Length = Distance(P1, P2);
  const int Pieces = std::clamp(static_cast<int>(std::ceil(Length / TStrokeSmoother::cLongestPiece)), 1,
                                TStrokeSmoother::cMostPieces);
  const auto Knot = [](const TPenSample &A, const TPenSample &B) { return std::max(std::sqrt(Distance(A, B)), 1e-6); };
  const double T1 = Knot(P0, P1);
  const double T2 = T1 + Knot(P1, P2);
  const double T3 = T2 + Knot(P2, P3);
  for (int Piece = 1; Piece < Pieces; ++Piece) {
    const double T = T1 + (T2 - T1) * Piece / Pieces;
    const TPenSample A1 = Mix(P0, P1, T / T1);
    const TPenSample A2 = Mix(P1, P2, (T - T1) / (T2 - T1));
    const TPenSample A3 = Mix(P2, P3, (T - T2) / (T3 - T2));
    const TPenSample B1 = Mix(A1, A2, T / T2);
    const TPenSample B2 = Mix(A2, A3, (T - T1) / (T3 - T1));
    TPenSample Point = Mix(B1, B2, (T - T1) / (T2 - T1));
    // The width follows the samples' own, not the curve's overshoot.
    Point.Width = P1.Width + (P2.Width - P1.Width) * static_cast<float>(Piece) / static_cast<float>(Pieces);
    Out.push_back(Point);
  }
  Out.push_back(P2);
}

} // namespace

std::vector<TPenSample> TStrokeSmoother::Begin(const TPenSample &Sample) {
  fKept = {Sample};
  fLast = Sample;
  fLastKept = true;
  return {Sample};
}

std::vector<TPenSample> TStrokeSmoother::Add(const TPenSample &Sample) {
  if (!std::isfinite(Sample.X) || !std::isfinite(Sample.Y))
    return {}; // a sample with no place is no sample
  fLast = Sample;
  if (fKept.empty())
    return Begin(Sample);
  if (Distance(fKept.back(), Sample) < cMinMove) {
    fLastKept = false;
    return {};
  }
  fLastKept = true;
  return Keep(Sample);
}

std::vector<TPenSample> TStrokeSmoother::Keep(const TPenSample &Sample) {
  fKept.push_back(Sample);
  if (fKept.size() > 4)
    fKept.erase(fKept.begin());
  std::vector<TPenSample> Out;
  const std::size_t N = fKept.size();
  if (N == 3)
    Segment(Mirror(fKept[0], fKept[1]), fKept[0], fKept[1], fKept[2], Out);
  else if (N == 4)
    Segment(fKept[0], fKept[1], fKept[2], fKept[3], Out);
  return Out;
}

std::vector<TPenSample> TStrokeSmoother::Finish() {
  // The last sample ends the stroke even when it moved too little to shape the curve.
  std::vector<TPenSample> Out;
  if (!fLastKept && !fKept.empty() && Distance(fKept.back(), fLast) > 0)
    Out = Keep(fLast);
  const std::size_t N = fKept.size();
  if (N == 2)
    Out.push_back(fKept[1]); // a straight line
  else if (N >= 3)
    Segment(fKept[N - 3], fKept[N - 2], fKept[N - 1], Mirror(fKept[N - 1], fKept[N - 2]), Out);
  fKept.clear();
  fLastKept = true;
  return Out;
}

