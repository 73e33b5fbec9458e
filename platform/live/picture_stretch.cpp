#include "platform/live/picture_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quib::platform {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// a and b mixed, b at `weight` 256ths, each channel rounded.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t red_blue =
      (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t green = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight + 0x008000u) >> 8) & 0x00FF00u;
  return kOpaque | red_blue | green;
}

}  // namespace

std::vector<SharpStretch::Tap> SharpStretch::taps(int source, int repeat, int output) {
  const int repeated = source * repeat;
  std::vector<Tap> out(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    // The output pixel's centre on the grid of the whole-pixel repeat, then linear between
    // the two repeated pixels around it.
    const double at = (i + 0.5) * repeated / output - 0.5;
    const double clamped = std::clamp(at, 0.0, static_cast<double>(repeated - 1));
    const int low = static_cast<int>(std::floor(clamped));
    const int high = std::min(low + 1, repeated - 1);
    Tap& t = out[static_cast<std::size_t>(i)];
    t.first = low / repeat;
    t.second = high / repeat;
    t.weight = t.first == t.second ? 0 : static_cast<std::uint32_t>(std::lround((clamped - low) * 256));
  }
  return out;
}

void SharpStretch::prepare(PixelSize source, PixelSize size) {
  if (source == source_ && size == size_) return;
  const PixelSize repeat = whole_pixel_scale(source, size);
  across_ = taps(source.width, repeat.width, size.width);
  down_ = taps(source.height, repeat.height, size.height);
  packed_.resize(static_cast<std::size_t>(source.width));
  rows_.resize(static_cast<std::size_t>(source.height) * size.width);
  changed_.resize(static_cast<std::size_t>(source.height));
  previous_.clear();
  source_ = source;
  size_ = size;
}

RowBand SharpStretch::draw(const ScreenPicture& picture, PixelSize size, std::uint32_t* out,
                           std::ptrdiff_t pitch, bool only_changes) {
  if (size.width <= 0 || size.height <= 0) return {};
  if (picture.width <= 0 || picture.height <= 0) {
    for (int y = 0; y < size.height; ++y) std::fill_n(out + y * pitch, size.width, kOpaque);
    previous_.clear();
    return {0, size.height};
  }
  prepare({picture.width, picture.height}, size);
  const bool all = !only_changes || previous_.size() != picture.rgb.size();
  const auto width = static_cast<std::size_t>(size.width);
  const std::size_t source_row_bytes = static_cast<std::size_t>(picture.width) * 3;
  // Across first, once for each source row that changed: most output rows are then plain
  // copies of one.
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * source_row_bytes;
    const std::uint8_t* in = picture.rgb.data() + at;
    changed_[static_cast<std::size_t>(y)] =
        all || std::memcmp(in, previous_.data() + at, source_row_bytes) != 0;
    if (!changed_[static_cast<std::size_t>(y)]) continue;
    for (std::uint32_t& p : packed_) {
      p = kOpaque | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
      in += 3;
    }
    std::uint32_t* row = rows_.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const Tap& t = across_[x];
      row[x] = t.weight == 0 ? packed_[t.first] : mix(packed_[t.first], packed_[t.second], t.weight);
    }
  }
  previous_ = picture.rgb;
  RowBand band{size.height, 0};
  for (int y = 0; y < size.height; ++y) {
    const Tap& t = down_[static_cast<std::size_t>(y)];
    if (!changed_[static_cast<std::size_t>(t.first)] && !changed_[static_cast<std::size_t>(t.second)])
      continue;
    band.first = std::min(band.first, y);
    band.end = y + 1;
    std::uint32_t* to = out + y * pitch;
    const std::uint32_t* first = rows_.data() + static_cast<std::size_t>(t.first) * width;
    if (t.weight == 0) {
      std::memcpy(to, first, width * sizeof(std::uint32_t));
      continue;
    }
    const std::uint32_t* second = rows_.data() + static_cast<std::size_t>(t.second) * width;
    for (std::size_t x = 0; x < width; ++x) to[x] = mix(first[x], second[x], t.weight);
  }
  return band.empty() ? RowBand{} : band;
}

ScreenPicture stretch_sharp(const ScreenPicture& picture, PixelSize size) {
  ScreenPicture out{size.width, size.height, {}};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
  SharpStretch().draw(picture, size, pixels.data(), size.width);
  out.rgb.reserve(pixels.size() * 3);
  for (const std::uint32_t p : pixels) {
    out.rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    out.rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    out.rgb.push_back(static_cast<std::uint8_t>(p));
  }
  return out;
}

}  // namespace quib::platform
