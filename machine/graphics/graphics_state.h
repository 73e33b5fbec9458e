#pragma once
// The graphics layer's state: the GraphicsCursor with its two pending points, the 256 colour
// registers of mode 13 and the segment that picture loads write to.
#include <array>
#include <cstdint>

namespace quib::machine::graphics {

struct PointRecord {
  bool given = false;
  bool relative = false;
  bool is_float = false;  // both coordinates share one form
  std::int16_t x = 0;
  std::int16_t y = 0;
  float fx = 0;
  float fy = 0;
};

struct Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
  bool operator==(const Point&) const = default;
};

struct ClipRect {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
};

struct GraphicsCursor {
  Point last_point;
  PointRecord first_point;
  PointRecord second_point;
  ClipRect clip_rect;
  std::uint16_t line_style = 0xFFFF;
  std::uint8_t draw_colour = 0;
};

struct ColourRegister {
  std::uint8_t red = 0;  // 6-bit intensities, 0 to 63
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const ColourRegister&) const = default;
};

struct GraphicsState {
  GraphicsCursor cursor;
  std::array<ColourRegister, 256> palette{};
  std::uint16_t memory_segment = 0;  // 0: the program's own data area
};

}  // namespace quib::machine::graphics
