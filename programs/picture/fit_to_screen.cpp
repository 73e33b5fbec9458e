#include "programs/picture/fit_to_screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quib::programs {

namespace {

constexpr double kScreenAspect = 4.0 / 3.0;  // width over height as the monitor shows it

// The source pixels that one target pixel covers along one axis, with their shares.
struct Share {
  int index = 0;
  double weight = 0;
};

// Target pixel t of `count` covers [start + t * span / count, start + (t + 1) * span / count)
// of the source axis; every source pixel it touches counts by the length of the overlap.
std::vector<std::vector<Share>> shares(double start, double span, int count, int source_size) {
  std::vector<std::vector<Share>> out(static_cast<std::size_t>(count));
  const double step = span / count;
  for (int t = 0; t < count; ++t) {
    const double from = start + t * step;
    const double to = from + step;
    for (int s = static_cast<int>(std::floor(from)); s < to && s < source_size; ++s) {
      const double overlap = std::min<double>(to, s + 1) - std::max<double>(from, s);
      if (overlap > 0 && s >= 0) out[static_cast<std::size_t>(t)].push_back({s, overlap / step});
    }
  }
  return out;
}

}  // namespace

media::GreyImage fit_to_screen(const media::GreyImage& source, int width, int height) {
  if (source.width == width && source.height == height) return source;
  // The largest 4:3 window of the source, centred.
  double window_width = source.width;
  double window_height = source.height;
  if (window_width / window_height > kScreenAspect)
    window_width = window_height * kScreenAspect;
  else
    window_height = window_width / kScreenAspect;
  const auto across = shares((source.width - window_width) / 2, window_width, width, source.width);
  const auto down =
      shares((source.height - window_height) / 2, window_height, height, source.height);

  // Each screen row is the weighted mean of the source rows it covers, each of those first
  // reduced across to the screen's width. Only the rows inside the window are ever read, and
  // nothing is held for them beyond the screen row being made, whatever the source's size.
  media::GreyImage out{width, height,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  std::vector<double> sums(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (const Share& d : down[static_cast<std::size_t>(y)])
      for (int x = 0; x < width; ++x) {
        double across_sum = 0;
        for (const Share& s : across[static_cast<std::size_t>(x)])
          across_sum += s.weight * source.at(s.index, d.index);
        sums[static_cast<std::size_t>(x)] += d.weight * across_sum;
      }
    for (int x = 0; x < width; ++x)
      out.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(
          std::lround(std::clamp(sums[static_cast<std::size_t>(x)], 0.0, 255.0)));
  }
  return out;
}

}  // namespace quib::programs
