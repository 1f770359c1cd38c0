#include "SegmentClip.h"

#include <algorithm>
#include <array>

bool ClipSegment(TSegment &Segment, double Left, double Top, double Right, double Bottom) {
  // The segment as Mid + U * Half for U in [-1, 1]. Measured from its midpoint, a segment
  // from -1e32 to 1e32 across the rectangle keeps its position exactly, where measuring from
  // one end would cancel every digit.
  const double MX = 0.5 * Segment.X1 + 0.5 * Segment.X2;
  const double MY = 0.5 * Segment.Y1 + 0.5 * Segment.Y2;
  const double HX = 0.5 * Segment.X2 - 0.5 * Segment.X1;
  const double HY = 0.5 * Segment.Y2 - 0.5 * Segment.Y1;
  double U0 = -1.0;
  double U1 = 1.0;
  // Each edge as (p, q): the segment is inside where p * u <= q (Liang-Barsky).
  const std::array<std::array<double, 2>, 4> Edges{
      {{-HX, MX - Left}, {HX, Right - MX}, {-HY, MY - Top}, {HY, Bottom - MY}}};
  for (const auto &[P, Q] : Edges) {
    if (P == 0.0) {
      if (Q < 0.0)
        return false; // parallel to this edge and outside it
      continue;
    }
    const double U = Q / P;
    if (P < 0.0) {
      if (U > U1)
        return false;
      U0 = std::max(U0, U);
    } else {
      if (U < U0)
        return false;
      U1 = std::min(U1, U);
    }
  }
  // Rounding at huge coordinates may land a clipped end just outside: keep it inside, so
  // the painter never sees a far-off point.
  const auto At = [&](double U) {
    return std::array<double, 2>{std::clamp(MX + U * HX, Left, Right), std::clamp(MY + U * HY, Top, Bottom)};
  };
  const auto [X1, Y1] = U0 == -1.0 ? std::array<double, 2>{Segment.X1, Segment.Y1} : At(U0);
  const auto [X2, Y2] = U1 == 1.0 ? std::array<double, 2>{Segment.X2, Segment.Y2} : At(U1);
  Segment = {X1, Y1, X2, Y2};
  return true;
}
