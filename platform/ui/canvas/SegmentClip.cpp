// SPDX-License-Identifier: GPL-3.0-or-later
#include "SegmentClip.h"

#include <algorithm>
#include <array>

namespace {

// A point of the segment as t, the fraction of the way from the first end, computed three
// times: from the first end (T), from the second (S = 1 - t) and from the midpoint
// (U = t - 1/2). Each is exact near its own anchor where the others round away every digit:
// a segment from 1e32 to a point on the canvas must clip near that point, and one from
// -1e32 to 1e32 across the canvas must keep its place, not collapse.
struct TAlong {
  double T;
  double S;
  double U;
};

// Whether A lies further along the segment than B, read from the anchor nearest to both.
bool Later(const TAlong &A, const TAlong &B) {
  if (A.T < 0.25 && B.T < 0.25)
    return A.T > B.T;
  if (A.S < 0.25 && B.S < 0.25)
    return A.S < B.S;
  return A.U > B.U;
}

} // namespace

bool ClipSegment(TSegment &Segment, double Left, double Top, double Right, double Bottom) {
  const double DX = Segment.X2 - Segment.X1;
  const double DY = Segment.Y2 - Segment.Y1;
  const double MX = 0.5 * Segment.X1 + 0.5 * Segment.X2;
  const double MY = 0.5 * Segment.Y1 + 0.5 * Segment.Y2;
  TAlong Enter{0.0, 1.0, -0.5};
  TAlong Leave{1.0, 0.0, 0.5};
  // Each edge as (p, qa, qb, qm): the segment is inside where p * t <= qa (Liang-Barsky);
  // qa, qb and qm are the distances of the first end, the second and the midpoint from it.
  const std::array<std::array<double, 4>, 4> Edges{
      {{-DX, Segment.X1 - Left, Segment.X2 - Left, MX - Left},
       {DX, Right - Segment.X1, Right - Segment.X2, Right - MX},
       {-DY, Segment.Y1 - Top, Segment.Y2 - Top, MY - Top},
       {DY, Bottom - Segment.Y1, Bottom - Segment.Y2, Bottom - MY}}};
  for (const auto &[P, QA, QB, QM] : Edges) {
    if (P == 0.0) {
      if (QA < 0.0)
        return false; // parallel to this edge and outside it
      continue;
    }
    const TAlong Cross{QA / P, -QB / P, QM / P};
    if (P < 0.0) {
      if (Later(Cross, Leave))
        return false;
      if (Later(Cross, Enter))
        Enter = Cross;
    } else {
      if (Later(Enter, Cross))
        return false;
      if (Later(Leave, Cross))
        Leave = Cross;
    }
  }
  // Rounding at huge coordinates may still land an end a little off: keep it inside the
  // rectangle and the segment's own box, so the painter never sees a far-off point and
  // never draws outside where the segment could.
  const auto At = [&](const TAlong &Point) {
    double X = MX + Point.U * DX;
    double Y = MY + Point.U * DY;
    if (Point.T < 0.25) {
      X = Segment.X1 + Point.T * DX;
      Y = Segment.Y1 + Point.T * DY;
    } else if (Point.S < 0.25) {
      X = Segment.X2 - Point.S * DX;
      Y = Segment.Y2 - Point.S * DY;
    }
    const auto Keep = [](double V, double A, double B, double Low, double High) {
      return std::clamp(std::clamp(V, std::min(A, B), std::max(A, B)), Low, High);
    };
    return std::array<double, 2>{Keep(X, Segment.X1, Segment.X2, Left, Right),
                                 Keep(Y, Segment.Y1, Segment.Y2, Top, Bottom)};
  };
  const auto [X1, Y1] = Enter.T == 0.0 ? std::array<double, 2>{Segment.X1, Segment.Y1} : At(Enter);
  const auto [X2, Y2] = Leave.S == 0.0 ? std::array<double, 2>{Segment.X2, Segment.Y2} : At(Leave);
  Segment = {X1, Y1, X2, Y2};
  return true;
}
