// SPDX-License-Identifier: GPL-3.0-or-later
// Clipping a line segment to a rectangle, in double precision (Liang-Barsky).
#pragma once

#include "rtl/Types.h"

struct TSegment {
  double X1, Y1, X2, Y2;
};

/// Clips Segment to the rectangle [Left, Right] x [Top, Bottom] in place. Returns false
/// when no part of it lies inside. The coordinates must be finite.
bool ClipSegment(TSegment &Segment, double Left, double Top, double Right, double Bottom);
