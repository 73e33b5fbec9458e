#pragma once
// Where the picture goes in the window: the PC's screen is 4:3 whatever its pixel grid, shown
// as large as the window allows with black bars on the other two sides, scaled first by whole
// pixels (sharp) and only the remaining fraction smoothly.
#include "machine/host.h"

namespace quib::platform {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The 4:3 area of an output of `output` pixels, centred.
PixelRect four_by_three_area(machine::PixelSize output);

// Whole-pixel factors for each axis: the largest that keep `source` within `area`, at least 1.
machine::PixelSize whole_pixel_scale(machine::PixelSize source, machine::PixelSize area);

// The window's first size: the largest whole multiple of 320 x 240 that fits in 80% of the
// desktop (and 320 x 240 on the smallest desktops).
machine::PixelSize first_window_size(machine::PixelSize desktop);

}  // namespace quib::platform
