#include "platform/live/picture_stretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quib::platform {

namespace {

// For one axis: each output position's two neighbours on the source grid and the weight of
// the second, through the whole-pixel repeat of `repeat` and then a linear resample.
struct Tap {
  int first = 0;
  int second = 0;
  double weight = 0.0;
};

std::vector<Tap> taps(int source, int repeat, int output) {
  const int repeated = source * repeat;
  std::vector<Tap> out(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    const double at = (i + 0.5) * repeated / output - 0.5;
    const double clamped = std::clamp(at, 0.0, static_cast<double>(repeated - 1));
    const int low = static_cast<int>(std::floor(clamped));
    const int high = std::min(low + 1, repeated - 1);
    out[static_cast<std::size_t>(i)] = {low / repeat, high / repeat, clamped - low};
  }
  return out;
}

}  // namespace

ScreenPicture stretch_sharp(const ScreenPicture& picture, PixelSize size) {
  ScreenPicture out;
  out.width = size.width;
  out.height = size.height;
  out.rgb.assign(static_cast<std::size_t>(size.width) * size.height * 3, 0);
  if (picture.width <= 0 || picture.height <= 0) return out;
  const PixelSize repeat = whole_pixel_scale({picture.width, picture.height}, size);
  const std::vector<Tap> across = taps(picture.width, repeat.width, size.width);
  const std::vector<Tap> down = taps(picture.height, repeat.height, size.height);
  auto at = [&](int x, int y, int c) {
    return static_cast<double>(
        picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3 + c]);
  };
  std::size_t o = 0;
  for (const Tap& v : down) {
    for (const Tap& h : across) {
      for (int c = 0; c < 3; ++c) {
        const double top = at(h.first, v.first, c) * (1 - h.weight) + at(h.second, v.first, c) * h.weight;
        const double bottom =
            at(h.first, v.second, c) * (1 - h.weight) + at(h.second, v.second, c) * h.weight;
        out.rgb[o++] = static_cast<std::uint8_t>(std::lround(top * (1 - v.weight) + bottom * v.weight));
      }
    }
  }
  return out;
}

}  // namespace quib::platform
