#pragma once
// Clipping a line to the clip rectangle by outside codes, as the line routine does it: the
// outside end is moved onto one boundary at a time, in the order left, right, top, bottom.
#include <optional>

#include "machine/graphics/graphics_state.h"

namespace quib::machine::graphics {

struct LineEnds {
  Point a;
  Point b;
  bool operator==(const LineEnds&) const = default;
};

// The part of a-b inside `clip`, its ends in the same order; empty when none is left. A boundary
// point is yA + (yB - yA)(e - xA) / (xB - xA) (or the same with x and y exchanged) rounded to
// nearest with halves away from zero. The quotient is a 32-by-16-bit division: when the
// dividend has more than 14 bits more than the divisor the quotient would not fit, error 6.
std::optional<LineEnds> clip_line(const ClipRect& clip, Point a, Point b);

}  // namespace quib::machine::graphics
