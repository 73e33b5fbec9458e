/*
 * Cuts a line down to the part inside a rectangle whose four edges count as inside. Each pass of
 * clip_line classes both ends with outside_code, then either finishes or moves one outside end
 * onto one boundary through onto_vertical or onto_horizontal, which share rounded_quotient. A
 * moved end is a whole pixel again, so a second cut starts from an already rounded point.
 */
#include "machine/graphics/line_clipping.h"

#include <bit>
#include <cstdint>

#include "machine/run_time_error.h"

namespace quib::machine::graphics {

namespace {

enum Outside : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

unsigned outside_code(const ClipRect& clip, Point p) {
  unsigned code = 0;
  if (p.x < clip.left) code |= kLeft;
  if (p.x > clip.right) code |= kRight;
  if (p.y < clip.top) code |= kTop;
  if (p.y > clip.bottom) code |= kBottom;
  return code;
}

// numerator / denominator rounded to nearest, halves away from zero; error 6 when the
// quotient would not fit the 16-bit division.
std::int32_t rounded_quotient(std::int64_t numerator, std::int64_t denominator) {
  const std::uint64_t n = static_cast<std::uint64_t>(numerator < 0 ? -numerator : numerator);
  const std::uint64_t d = static_cast<std::uint64_t>(denominator < 0 ? -denominator : denominator);
  // Compares bit lengths only: over 1 the largest dividend let through is 32767, while 65536 / 3
  // raises the error.
  if (std::bit_width(n) > std::bit_width(d) + 14) throw RunTimeError(error::kOverflow);
  // Half the divisor is added before dividing: 7 / 2 gives (14 + 2) / 4 = 4, and -7 / 2 gives -4.
  const auto magnitude = static_cast<std::int32_t>((2 * n + d) / (2 * d));
  return (numerator < 0) != (denominator < 0) ? -magnitude : magnitude;
}

// Moves `from` along the line towards `to` onto the boundary x = edge.
Point onto_vertical(Point from, Point to, int edge) {
  // In 64 bits because rise * (edge - from.x) can exceed 32 bits.
  const std::int64_t rise = std::int64_t{to.y} - from.y;
  const std::int64_t run = std::int64_t{to.x} - from.x;
  const std::int32_t dy = rounded_quotient(rise * (edge - from.x), run);
  return {static_cast<std::int16_t>(edge), static_cast<std::int16_t>(from.y + dy)};
}

Point onto_horizontal(Point from, Point to, int edge) {
  const std::int64_t run = std::int64_t{to.x} - from.x;
  const std::int64_t rise = std::int64_t{to.y} - from.y;
  const std::int32_t dx = rounded_quotient(run * (edge - from.y), rise);
  return {static_cast<std::int16_t>(from.x + dx), static_cast<std::int16_t>(edge)};
}

}  // namespace

std::optional<LineEnds> clip_line(const ClipRect& clip, Point a, Point b) {
  for (;;) {
    const unsigned code_a = outside_code(clip, a);
    const unsigned code_b = outside_code(clip, b);
    if ((code_a | code_b) == 0) return LineEnds{a, b};
    // Past this test the other end is not beyond the edge that `end` is moved to, so the divisor
    // is never zero.
    if ((code_a & code_b) != 0) return std::nullopt;
    const bool move_a = code_a != 0;
    Point& end = move_a ? a : b;
    const Point other = move_a ? b : a;
    const unsigned code = move_a ? code_a : code_b;
    if (code & kLeft)
      end = onto_vertical(end, other, clip.left);
    else if (code & kRight)
      end = onto_vertical(end, other, clip.right);
    else if (code & kTop)
      end = onto_horizontal(end, other, clip.top);
    else
      end = onto_horizontal(end, other, clip.bottom);
  }
}

}  // namespace quib::machine::graphics
