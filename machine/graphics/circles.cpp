// draw_circle: the midpoint walk of one octant, mirrored eight ways, its vertical offsets
// scaled by the mode's aspect so the circle looks round on a 4:3 monitor.
#include "machine/graphics/circles.h"

#include <cmath>

#include "machine/graphics/pixel_layer.h"
#include "machine/graphics/private/cursor_rules.h"

namespace quib::machine::graphics {

namespace {

constexpr int kLargestRadius = 32767;

// v scaled by aspect / 256, halves rounded upwards.
inline int scaled(int aspect, int v) { return (aspect * v + 128) >> 8; }

// With `kClip` false every pixel is known to lie inside the clip rectangle and is written
// without a test; the pixels are the same either way.
template <class Layer, bool kClip>
void walk_circle(Machine& m, Point centre, int r, int aspect) {
  std::uint8_t* mem = Layer::memory(m.video);
  const ClipRect clip = m.graphics.cursor.clip_rect;
  const std::uint8_t colour = m.graphics.cursor.draw_colour;
  const int cx = centre.x;
  const int cy = centre.y;
  const auto inside_x = [&](int px) { return !kClip || (px >= clip.left && px <= clip.right); };
  const auto inside_y = [&](int py) { return !kClip || (py >= clip.top && py <= clip.bottom); };
  // The two pixels of one row that mirror each other about the centre.
  const auto put_pair = [&](int py, int dx) {
    if (!inside_y(py)) return;
    const int row = Layer::row_start(py);
    if (inside_x(cx + dx)) Layer::write_at(mem, Layer::at_column(row, cx + dx), colour);
    if (inside_x(cx - dx)) Layer::write_at(mem, Layer::at_column(row, cx - dx), colour);
  };
  int x = 0;
  int y = r;
  int d = 1 - r;
  int sy = scaled(aspect, y);
  for (;;) {
    const int sx = scaled(aspect, x);
    put_pair(cy + sy, x);
    put_pair(cy - sy, x);
    put_pair(cy + sx, y);
    put_pair(cy - sx, y);
    if (x >= y) break;
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * x - 2 * y + 5;
      --y;
      sy = scaled(aspect, y);
    }
    ++x;
  }
}

}  // namespace

void draw_circle(Machine& m, float radius, int colour) {
  GraphicsCursor& cursor = m.graphics.cursor;
  const Point centre = resolve_point(m, cursor.first_point).point;
  if (colour < -1) throw RunTimeError(error::kIllegalFunctionCall);
  // Any radius with the sign bit set, -0.0 and -0.3 included, even where it would round to 0.
  if (std::signbit(radius)) throw RunTimeError(error::kIllegalFunctionCall);
  const std::int32_t r = single_to_long(radius);
  if (r > kLargestRadius) throw RunTimeError(error::kOverflow);
  with_pixel_layer(m, [&](auto layer) {
    using Layer = decltype(layer);
    cursor.draw_colour = Layer::encode_colour(colour_or_foreground(m, colour));
    const int aspect = m.display.mode.aspect;
    const int sr = scaled(aspect, r);
    const ClipRect& clip = cursor.clip_rect;
    const bool wholly_inside = centre.x - r >= clip.left && centre.x + r <= clip.right &&
                               centre.y - sr >= clip.top && centre.y + sr <= clip.bottom;
    if (wholly_inside)
      walk_circle<Layer, false>(m, centre, r, aspect);
    else
      walk_circle<Layer, true>(m, centre, r, aspect);
    ++m.video.version;
  });
}

}  // namespace quib::machine::graphics
