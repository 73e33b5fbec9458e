/*
 * Resizes RGB pictures by turning each axis into taps: for an output position, the two source
 * pixels it lies between and the blend weight of the second. Drawing first brings the taps and
 * buffers up to date for the pair of sizes, then compares the picture with the previous one row by
 * row. Output rows that a changed source row feeds are rebuilt from source rows stretched across,
 * which are then copied or blended down the picture. The previous picture, the taps and the two
 * held rows live on between calls, so one object serves one output buffer at a time.
 */
#include "platform/live/picture_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quib::platform {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// The blends work on bytes with 16-bit products, which the compiler turns into vector code on
// any x86-64 processor: out = (a * (256 - w) + b * w + 128) / 256, each byte rounded.
void mix_rows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out,
              std::size_t pixels, std::uint16_t weight) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(b);
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  // With weights from 0 to 256 the sum below peaks at 255 * 256 + 128 = 65408, which still fits 16
  // bits. Two alpha bytes of 255 give 255 again, so blended pixels stay opaque.
  const auto keep = static_cast<std::uint16_t>(256 - weight);
  for (std::size_t i = 0; i < pixels * 4; ++i)
    to[i] = static_cast<std::uint8_t>((x[i] * keep + y[i] * weight + 128) >> 8);
}

void mix_rows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out,
              std::size_t pixels, const std::uint16_t* weights) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(b);
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < pixels * 4; ++i)
    to[i] = static_cast<std::uint8_t>((x[i] * (256 - weights[i]) + y[i] * weights[i] + 128) >> 8);
}

}  // namespace

// Example: source 320, repeat 2, output 800 gives 640 repeated pixels. Output 1 falls at 0.7,
// between repeats 0 and 1, both of source pixel 0, so its weight is 0. Output 2 falls at 1.5,
// between repeats 1 and 2, so source pixels 0 and 1 blend with weight 128.
std::vector<SharpStretch::Tap> SharpStretch::taps(int source, int repeat, int output) {
  const int repeated = source * repeat;
  std::vector<Tap> out(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    // The output pixel's centre on the grid of the whole-pixel repeat, then linear between
    // the two repeated pixels around it.
    const double at = (i + 0.5) * repeated / output - 0.5;
    // When enlarging, the outermost centres fall off the grid (output 0 of the example at -0.1);
    // clamping makes them take the edge pixel.
    const double clamped = std::clamp(at, 0.0, static_cast<double>(repeated - 1));
    const int low = static_cast<int>(std::floor(clamped));
    const int high = std::min(low + 1, repeated - 1);
    Tap& t = out[static_cast<std::size_t>(i)];
    t.first = low / repeat;
    t.second = high / repeat;
    t.weight =
        t.first == t.second ? 0 : static_cast<std::uint32_t>(std::lround((clamped - low) * 256));
  }
  return out;
}

void SharpStretch::prepare(machine::PixelSize source, machine::PixelSize size) {
  if (source == source_ && size == size_) return;
  const machine::PixelSize repeat = whole_pixel_scale(source, size);
  const std::vector<Tap> across = taps(source.width, repeat.width, size.width);
  down_ = taps(source.height, repeat.height, size.height);
  across_first_.clear();
  across_second_.clear();
  across_weight_.clear();
  for (const Tap& t : across) {
    across_first_.push_back(static_cast<std::uint32_t>(t.first));
    across_second_.push_back(static_cast<std::uint32_t>(t.second));
    // Four copies, one for each byte of a pixel, because the blend runs over bytes.
    across_weight_.insert(across_weight_.end(), 4, static_cast<std::uint16_t>(t.weight));
  }
  across_blends_ =
      std::any_of(across.begin(), across.end(), [](const Tap& t) { return t.weight != 0; });
  packed_.resize(static_cast<std::size_t>(source.width));
  firsts_.resize(static_cast<std::size_t>(size.width));
  seconds_.resize(static_cast<std::size_t>(size.width));
  for (auto& line : lines_) line.resize(static_cast<std::size_t>(size.width));
  changed_.resize(static_cast<std::size_t>(source.height));
  // Forces a full draw next: pictures of different shapes can have equal byte counts, which the
  // size check in draw would not tell apart.
  previous_.clear();
  source_ = source;
  size_ = size;
}

const std::uint32_t* SharpStretch::across(const machine::ScreenPicture& picture, int y, int keep) {
  for (int i = 0; i < 2; ++i)
    if (held_[i] == y) return lines_[i].data();
  // Spares the row the caller still points to, otherwise drops the one higher up the picture. With
  // rows 1 and 0 held, asking for 2 while keeping 1 overwrites row 0.
  const int slot = held_[0] == keep ? 1 : held_[1] == keep ? 0 : held_[0] < held_[1] ? 0 : 1;
  held_[slot] = y;
  std::uint32_t* row = lines_[slot].data();

  const std::uint8_t* rgb = picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3;
  for (std::uint32_t& p : packed_) {
    p = kOpaque | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    rgb += 3;
  }
  const std::size_t width = across_first_.size();
  if (!across_blends_) {  // whole pixels only: each column is a copy of one source pixel
    for (std::size_t x = 0; x < width; ++x) row[x] = packed_[across_first_[x]];
    return row;
  }
  for (std::size_t x = 0; x < width; ++x) {
    firsts_[x] = packed_[across_first_[x]];
    seconds_[x] = packed_[across_second_[x]];
  }
  mix_rows(firsts_.data(), seconds_.data(), row, width, across_weight_.data());
  return row;
}

RowBand SharpStretch::draw(const machine::ScreenPicture& picture, machine::PixelSize size,
                           std::uint32_t* out, std::ptrdiff_t pitch, bool only_changes) {
  if (size.width <= 0 || size.height <= 0) return {};
  if (picture.width <= 0 || picture.height <= 0) {
    for (int y = 0; y < size.height; ++y) std::fill_n(out + y * pitch, size.width, kOpaque);
    previous_.clear();
    return {0, size.height};
  }
  prepare({picture.width, picture.height}, size);
  const bool all = !only_changes || previous_.size() != picture.rgb.size();
  const std::size_t source_row_bytes = static_cast<std::size_t>(picture.width) * 3;
  bool any = all;
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * source_row_bytes;
    // A full draw must skip the comparison, since previous_ may then be empty or of another
    // length.
    changed_[static_cast<std::size_t>(y)] =
        all || std::memcmp(picture.rgb.data() + at, previous_.data() + at, source_row_bytes) != 0;
    any = any || changed_[static_cast<std::size_t>(y)];
  }
  if (!any) return {};
  previous_ = picture.rgb;
  // The held rows were stretched from the last picture, so their row numbers mean nothing for this
  // one.
  held_[0] = held_[1] = -1;
  const auto width = static_cast<std::size_t>(size.width);
  // Starts out empty, and stays so if no output row samples a changed source row, as can happen
  // when shrinking. Rows skipped inside the band keep their earlier pixels.
  RowBand band{size.height, 0};
  for (int y = 0; y < size.height; ++y) {
    const Tap& t = down_[static_cast<std::size_t>(y)];
    if (!changed_[static_cast<std::size_t>(t.first)] &&
        !changed_[static_cast<std::size_t>(t.second)])
      continue;
    band.first = std::min(band.first, y);
    band.end = y + 1;
    std::uint32_t* to = out + y * pitch;
    const std::uint32_t* first = across(picture, t.first, -1);
    if (t.weight == 0) {
      std::memcpy(to, first, width * sizeof(std::uint32_t));
    } else {
      // Passing t.first as the row to keep stops the second lookup from overwriting the buffer
      // that first points into.
      mix_rows(first, across(picture, t.second, t.first), to, width,
               static_cast<std::uint16_t>(t.weight));
    }
  }
  return band;
}

machine::ScreenPicture stretch_sharp(const machine::ScreenPicture& picture,
                                     machine::PixelSize size) {
  machine::ScreenPicture out{size.width, size.height, {}};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
  // A fresh object has no previous picture, so every row is drawn.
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
