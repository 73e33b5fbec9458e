/*
 * Integer arithmetic that centres a 4:3 picture in an output, finds its whole-pixel factors and
 * sizes the first window.
 */
#include "platform/live/screen_geometry.h"

#include <algorithm>

namespace quib::platform {

namespace {
constexpr int kBaseWidth = 320;  // the smallest 4:3 size that shows every mode's rows whole
constexpr int kBaseHeight = 240;
constexpr int kDesktopPercent = 80;
}  // namespace

PixelRect four_by_three_area(machine::PixelSize output) {
  PixelRect area;
  if (output.width * 3 >= output.height * 4) {
    area.height = output.height;
    // Adding half the divisor rounds to nearest: height 242 gives (1936 + 3) / 6 = 323.
    area.width = (output.height * 8 + 3) / 6;  // height * 4 / 3, rounded
  } else {
    area.width = output.width;
    area.height = (output.width * 6 + 4) / 8;  // width * 3 / 4, rounded
  }
  area.width = std::min(area.width, output.width);
  area.height = std::min(area.height, output.height);
  area.x = (output.width - area.width) / 2;
  area.y = (output.height - area.height) / 2;
  return area;
}

machine::PixelSize whole_pixel_scale(machine::PixelSize source, machine::PixelSize area) {
  if (source.width <= 0 || source.height <= 0) return {1, 1};
  // Each axis scales on its own: 320 x 200 in 1440 x 1080 gives 4 and 5.
  return {std::max(1, area.width / source.width), std::max(1, area.height / source.height)};
}

machine::PixelSize first_window_size(machine::PixelSize desktop) {
  const int fit_x = desktop.width * kDesktopPercent / 100 / kBaseWidth;
  const int fit_y = desktop.height * kDesktopPercent / 100 / kBaseHeight;
  // The tighter axis decides: a 1920 x 1080 desktop fits 4 across and 3 down, so 960 x 720.
  const int scale = std::max(1, std::min(fit_x, fit_y));
  return {kBaseWidth * scale, kBaseHeight * scale};
}

}  // namespace quib::platform
