// The GraphicsCursor: the two pending points, plotting and reading single pixels, and the
// reset on every mode switch.
#include "machine/graphics/points.h"

#include <cmath>

#include "machine/graphics/palette.h"
#include "machine/graphics/pixel_layer.h"
#include "machine/graphics/private/box_fill.h"
#include "machine/graphics/private/cursor_rules.h"

namespace quib::machine::graphics {

namespace {

// Replaces the whole record, so neither a relative mark nor coordinates of the other form survive
// from an earlier point.
void store_point(PointRecord& record, std::int16_t x, std::int16_t y) {
  record = {.given = true, .relative = false, .is_float = false, .x = x, .y = y};
}

void store_point(PointRecord& record, float x, float y) {
  record = {.given = true, .relative = false, .is_float = true, .fx = x, .fy = y};
}

}  // namespace

std::int32_t single_to_long(float value) {
  // A single is exact in the extended format, so rounding it as a single gives the same integer.
  const float rounded = std::nearbyint(value);  // the default mode rounds ties to even
  // The negated range test also catches NaN, for which both comparisons are false. The upper bound
  // is exclusive because 2147483648 itself does not fit.
  if (!(rounded >= -2147483648.0F && rounded < 2147483648.0F)) throw RunTimeError(error::kOverflow);
  return static_cast<std::int32_t>(rounded);
}

// Keeps the low 16 bits of the rounded value, so coordinates wrap: 40000.0 becomes -25536. Only
// values outside the 32-bit range raise an error.
std::int16_t pixel_coordinate(float value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(single_to_long(value) & 0xFFFF));
}

ResolvedPoint resolve_point(Machine& m, PointRecord& record) {
  GraphicsCursor& cursor = m.graphics.cursor;
  // With no pending point the last point comes back marked as not inside: plot_point then writes
  // nothing, while draw_line and draw_circle use only the coordinates and work from there.
  if (!record.given) return {cursor.last_point, false};
  Point p = record.is_float ? Point{pixel_coordinate(record.fx), pixel_coordinate(record.fy)}
                            : Point{record.x, record.y};
  if (record.relative) {
    p.x = static_cast<std::int16_t>(p.x + cursor.last_point.x);
    p.y = static_cast<std::int16_t>(p.y + cursor.last_point.y);
  }
  // Moved and consumed before the mode check, so in a text mode the cursor has already changed
  // when the error is raised. An overflow in the conversion above leaves both untouched.
  cursor.last_point = p;
  record.given = false;
  if (!in_graphics_mode(m)) throw RunTimeError(error::kIllegalFunctionCall);
  return {p, inside(cursor.clip_rect, p)};
}

bool inside(const ClipRect& clip, Point p) {
  return clip.left <= p.x && p.x <= clip.right && clip.top <= p.y && p.y <= clip.bottom;
}

// The + 1 turns inclusive edges into a size: 0 to 319 gives 0 + 320 / 2 = 160.
Point clip_centre(const ClipRect& clip) {
  return {static_cast<std::int16_t>(clip.left + (clip.right - clip.left + 1) / 2),
          static_cast<std::int16_t>(clip.top + (clip.bottom - clip.top + 1) / 2)};
}

// plot_point does not go through here; its -1 reaches encode_colour directly and becomes 255 in
// mode 13.
int colour_or_foreground(const Machine& m, int colour) {
  return colour == -1 ? (m.display.foreground & 0xFF) : colour;
}

void set_first_point(Machine& m, std::int16_t x, std::int16_t y) {
  store_point(m.graphics.cursor.first_point, x, y);
}
void set_first_point(Machine& m, float x, float y) {
  store_point(m.graphics.cursor.first_point, x, y);
}
void set_second_point(Machine& m, std::int16_t x, std::int16_t y) {
  store_point(m.graphics.cursor.second_point, x, y);
}
void set_second_point(Machine& m, float x, float y) {
  store_point(m.graphics.cursor.second_point, x, y);
}

void plot_point(Machine& m, int colour) {
  with_pixel_layer(m, [&](auto layer) {
    using Layer = decltype(layer);
    GraphicsCursor& cursor = m.graphics.cursor;
    cursor.draw_colour = Layer::encode_colour(colour);
    // Resolved inside the layer callback, so a text mode raises its error with the point still
    // pending. A point outside the clip rectangle is still consumed and becomes the last point.
    const ResolvedPoint at = resolve_point(m, cursor.first_point);
    if (!at.inside) return;
    Layer::write_at(Layer::memory(m.video), Layer::locate(at.point.x, at.point.y),
                    cursor.draw_colour);
    ++m.video.version;
  });
}

std::int16_t read_pixel(Machine& m, float x, float y) {
  return with_pixel_layer(m, [&](auto layer) -> std::int16_t {
    using Layer = decltype(layer);
    const Point p{pixel_coordinate(x), pixel_coordinate(y)};
    // No pixel reads as -1, since read_at returns an unsigned byte. Neither the pending points nor
    // the last point change here.
    if (!inside(m.graphics.cursor.clip_rect, p)) return -1;
    return Layer::read_at(Layer::memory(m.video), Layer::locate(p.x, p.y));
  });
}

// Works from m.display.mode, so the new mode must be in place before the call. A text mode resets
// only the line pattern.
void on_mode_change(Machine& m) {
  GraphicsCursor& cursor = m.graphics.cursor;
  cursor.line_style = 0xFFFF;
  if (!in_graphics_mode(m)) return;
  const auto& mode = m.display.mode;
  cursor.clip_rect = {0, 0, static_cast<std::int16_t>(mode.width_px - 1),
                      static_cast<std::int16_t>(mode.height_px - 1)};
  cursor.last_point = clip_centre(cursor.clip_rect);
  if (mode.number == 13) load_default_palette(m);
}

void clear_graphics_viewport(Machine& m) {
  with_pixel_layer(m, [&](auto layer) {
    using Layer = decltype(layer);
    GraphicsCursor& cursor = m.graphics.cursor;
    // fill_box is passed no colour, so the background goes into the cursor first.
    cursor.draw_colour = Layer::encode_colour(m.display.background);
    const ClipRect& clip = cursor.clip_rect;
    fill_box<Layer>(m, {clip.left, clip.top}, {clip.right, clip.bottom});
    cursor.last_point = clip_centre(clip);
  });
}

}  // namespace quib::machine::graphics
