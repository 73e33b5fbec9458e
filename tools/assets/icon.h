#pragma once
// The desktop icon of both shows: the picture's night reduced to what still reads at 16 pixels,
// a moon over the sea and a striped snorkel standing out of the water, on a rounded square.
#include <cstdint>
#include <vector>

namespace quib::assets {

// An icon of size × size pixels, 8-bit RGBA, rows top to bottom; transparent outside the square.
struct RgbaImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

RgbaImage draw_icon(int size);

}  // namespace quib::assets
