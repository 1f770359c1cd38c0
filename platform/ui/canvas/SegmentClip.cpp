#include "SegmentClip.h"

#include <array>

bool ClipSegment(TSegment &Segment, double Left, double Top, double Right, double Bottom) {
  const double DX = Segment.X2 - Segment.X1;
  const double DY = Segment.Y2 - Segment.Y1;
  double T0 = 0.0;
  double T1 = 1.0;
  // Each edge as (p, q): the segment is inside where p * t <= q.
  const std::array<std::array<double, 2>, 4> Edges{{{-DX, Segment.X1 - Left},
                                                    {DX, Right - Segment.X1},
                                                    {-DY, Segment.Y1 - Top},
                                                    {DY, Bottom - Segment.Y1}}};
  for (const auto &[P, Q] : Edges) {
    if (P == 0.0) {
      if (Q < 0.0)
        return false; // parallel to this edge and outside it
      continue;
    }
    const double T = Q / P;
    if (P < 0.0) {
      if (T > T1)
        return false;
      if (T > T0)
        T0 = T;
    } else {
      if (T < T0)
        return false;
      if (T < T1)
        T1 = T;
    }
  }
  const double X1 = Segment.X1;
  const double Y1 = Segment.Y1;
  Segment = {X1 + T0 * DX, Y1 + T0 * DY, X1 + T1 * DX, Y1 + T1 * DY};
  return true;
}
