// draw_line: lines, box outlines and filled boxes between the first and the second point.
#include <bit>
#include <cstdlib>
#include <utility>

#include "machine/graphics/line_clipping.h"
#include "machine/graphics/pixel_layer.h"
#include "machine/graphics/points.h"
#include "machine/graphics/private/box_fill.h"
#include "machine/graphics/private/cursor_rules.h"

namespace quib::machine::graphics {

namespace {

enum class Shape { line = 0, box = 1, filled_box = 2 };

constexpr std::uint16_t kSolid = 0xFFFF;

// Puts the pattern back to solid however the operation ends: outside a line it is all on.
struct SolidAfterwards {
  GraphicsCursor& cursor;
  ~SolidAfterwards() { cursor.line_style = kSolid; }
};

// One step of the pattern: the bit rotated out of the top says whether the pixel is written.
bool pattern_step(GraphicsCursor& cursor) {
  const bool on = (cursor.line_style & 0x8000) != 0;
  cursor.line_style = std::rotl(cursor.line_style, 1);
  return on;
}

template <class Layer>
void draw_segment(Machine& m, Point a, Point b) {
  GraphicsCursor& cursor = m.graphics.cursor;
  const auto ends = clip_line(cursor.clip_rect, a, b);
  if (!ends) return;
  Point start = ends->a;
  Point end = ends->b;
  if (end.x < start.x) std::swap(start, end);
  std::uint8_t* mem = Layer::memory(m.video);
  const std::uint8_t colour = cursor.draw_colour;
  ++m.video.version;
  PixelAddress at = Layer::locate(start.x, start.y);
  const int dx = end.x - start.x;
  if (cursor.line_style == kSolid && start.y == end.y) {
    Layer::fill_run(mem, at, dx + 1, colour);
    return;
  }
  const int dy = std::abs(end.y - start.y);
  const bool down = end.y >= start.y;
  const auto row_step = [down](PixelAddress p) {
    return down ? Layer::next_row(p) : Layer::previous_row(p);
  };
  const bool x_major = dy < dx;
  const int major = x_major ? dx : dy;
  const int minor = x_major ? dy : dx;
  // Decision 4m - M, tested after each pixel: negative a straight step, else a diagonal one.
  int decision = 4 * minor - major;
  for (int k = 0;; ++k) {
    if (pattern_step(cursor)) Layer::write_at(mem, at, colour);
    if (k == major) break;
    const PixelAddress straight = x_major ? Layer::next_column(at) : row_step(at);
    if (decision < 0) {
      decision += 4 * minor;
      at = straight;
    } else {
      decision += 4 * (minor - major);
      at = x_major ? row_step(straight) : Layer::next_column(straight);
    }
  }
}

template <class Layer>
void draw_shape(Machine& m, Shape shape, Point p1, Point p2) {
  switch (shape) {
    case Shape::line: draw_segment<Layer>(m, p1, p2); break;
    case Shape::box:
      // Bottom, top, right, left: one pattern runs on round all four sides.
      draw_segment<Layer>(m, {p1.x, p2.y}, {p2.x, p2.y});
      draw_segment<Layer>(m, {p1.x, p1.y}, {p2.x, p1.y});
      draw_segment<Layer>(m, {p2.x, p1.y}, {p2.x, p2.y});
      draw_segment<Layer>(m, {p1.x, p1.y}, {p1.x, p2.y});
      break;
    case Shape::filled_box: fill_box<Layer>(m, p1, p2); break;
  }
}

}  // namespace

void draw_line(Machine& m, int colour, int style, int shape) {
  GraphicsCursor& cursor = m.graphics.cursor;
  const Point p1 = resolve_point(m, cursor.first_point).point;
  const Point p2 = resolve_point(m, cursor.second_point).point;  // relative to p1 if relative
  with_pixel_layer(m, [&](auto layer) {
    using Layer = decltype(layer);
    if (shape < 0 || shape > 2) throw RunTimeError(error::kIllegalFunctionCall);
    SolidAfterwards solid{cursor};
    cursor.line_style = static_cast<std::uint16_t>(style);
    cursor.draw_colour = Layer::encode_colour(colour_or_foreground(m, colour));
    draw_shape<Layer>(m, static_cast<Shape>(shape), p1, p2);
  });
}

}  // namespace quib::machine::graphics
