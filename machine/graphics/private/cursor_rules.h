#pragma once
// Rules of the GraphicsCursor shared by points, lines and circles.
#include <cstdint>

#include "machine/machine.h"

namespace quib::machine::graphics {

struct ResolvedPoint {
  Point point;
  bool inside = false;  // within the clip rectangle
};

// round_to_long of a single: nearest, ties to even; error 6 outside the 32-bit range. The
// error carries no call site of its own, so the report names the script's call.
std::int32_t single_to_long(float value);

// Pixel coordinate of a float: round_to_long, then its low 16 bits read as signed.
std::int16_t pixel_coordinate(float value);

// Takes the point out of a PointRecord: a record not given stands for the last point (and
// counts as not inside); a given one becomes the last point, before any clipping, and is used
// up. In a text mode a given point is error 5 once it has become the last point.
ResolvedPoint resolve_point(Machine& m, PointRecord& record);

bool inside(const ClipRect& clip, Point p);
// The centre of the clip rectangle, where every reset puts the last point.
Point clip_centre(const ClipRect& clip);

// The colour of a drawing operation: -1 is the current foreground colour (low 8 bits).
int colour_or_foreground(const Machine& m, int colour);

}  // namespace quib::machine::graphics
