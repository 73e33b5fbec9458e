/*
 * Turns grey or two-level images into the bytes of PC video memory, and puts a seven-byte header
 * in front so that a loader knows where they belong. Grey pixels go into mode 13 data as they are;
 * for mode 2 they are first reduced to black and white by one of three dithers, then packed eight
 * to a byte in two banks of rows. Both paths check the image's size, build the whole shown memory
 * and only then cut it at the requested offset. A size or offset that does not fit throws
 * std::invalid_argument, while unknown dither names and short headers give an empty optional.
 */
#include "media/picture_encoding.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quib::media {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 is stored as 0x34, 0x12.
void put_word(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t get_word(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// The pixel count is checked besides the two sides because the packing loops index by width and
// height alone.
void require_size(int width, int height, std::size_t pixels, int want_width, int want_height) {
  if (width != want_width || height != want_height ||
      pixels != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("the image must be " + std::to_string(want_width) + " x " +
                                std::to_string(want_height) + " pixels");
}

// An offset equal to the size is refused too, so the result always holds at least one byte.
std::vector<std::uint8_t> from_offset(std::vector<std::uint8_t> shown, std::uint16_t offset) {
  if (offset >= shown.size())
    throw std::invalid_argument("offset " + std::to_string(offset) +
                                " lies past the shown video memory (" +
                                std::to_string(shown.size()) + " bytes)");
  shown.erase(shown.begin(), shown.begin() + offset);
  return shown;
}

// The classic recursive 8 x 8 threshold matrix, values 0 to 63.
constexpr std::uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

TwoLevelImage blank_like(const GreyImage& image) {
  TwoLevelImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.assign(image.pixels.size(), 0);
  return out;
}

// The cut lies at mid-scale: 127 stays black and 128 turns white.
TwoLevelImage threshold(const GreyImage& image) {
  TwoLevelImage out = blank_like(image);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) out.pixels[i] = image.pixels[i] >= 128;
  return out;
}

TwoLevelImage ordered(const GreyImage& image) {
  TwoLevelImage out = blank_like(image);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Threshold (t + 0.5) / 64 of full scale: grey g lights g * 64 / 255 of the 64 cells.
      const int level = image.at(x, y) * 64;
      // Both sides are scaled by 64 to stay in integers. Cell 0 has limit 127 and cell 63 has
      // 16192, so grey 0 lights no cell and grey 255 (16320) lights all; grey 128 gives 8192,
      // which passes cells 0 to 31, half of them.
      const int limit = (kBayer8[y % 8][x % 8] * 2 + 1) * 255 / 2;
      out.pixels[static_cast<std::size_t>(y) * image.width + x] = level > limit;
    }
  return out;
}

// Floyd-Steinberg weights 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below; rows
// alternate direction so the error does not drift into diagonal streaks.
TwoLevelImage floyd(const GreyImage& image) {
  TwoLevelImage out = blank_like(image);
  const auto width = static_cast<std::size_t>(image.width);
  // Error carried into this row and the next, in sixteenths of a grey step, with one guard
  // column at each side.
  std::vector<int> here(width + 2, 0);
  std::vector<int> below(width + 2, 0);
  for (int y = 0; y < image.height; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < image.width; ++i) {
      const int x = forward ? i : image.width - 1 - i;
      // Shifted by one for the guard column, so that col - 1 and col + 1 stay inside the vectors
      // at both edges. Error that lands in a guard is never read back.
      const auto col = static_cast<std::size_t>(x + 1);
      const int want = image.at(x, y) * 16 + here[col];
      const bool white = want >= 128 * 16;
      out.pixels[static_cast<std::size_t>(y) * width + x] = white;
      const int error = want - (white ? 255 * 16 : 0);
      here[col + step] += error * 7 / 16;
      below[col - step] += error * 3 / 16;
      below[col] += error * 5 / 16;
      // The last share is what remains after the three truncated ones, so no error is lost to
      // rounding: an error of 10 splits into 4, 1, 3 and 2.
      below[col + step] += error - error * 7 / 16 - error * 3 / 16 - error * 5 / 16;
    }
    here.swap(below);
    // After the swap this holds the finished row's errors, which must not leak into the row after
    // next.
    std::fill(below.begin(), below.end(), 0);
  }
  return out;
}

}  // namespace

std::array<std::uint8_t, kMemoryImageHeaderBytes> encode_header(const MemoryImageHeader& header) {
  std::array<std::uint8_t, kMemoryImageHeaderBytes> bytes{};
  bytes[0] = header.tag;
  put_word(&bytes[1], header.segment);
  put_word(&bytes[3], header.offset);
  put_word(&bytes[5], header.length);
  return bytes;
}

// Bytes after the header are ignored, and the tag is handed back as read, without being checked.
std::optional<MemoryImageHeader> decode_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMemoryImageHeaderBytes) return std::nullopt;
  return MemoryImageHeader{.tag = bytes[0],
                           .segment = get_word(&bytes[1]),
                           .offset = get_word(&bytes[3]),
                           .length = get_word(&bytes[5])};
}

std::vector<std::uint8_t> memory_image(std::uint16_t segment, std::uint16_t offset,
                                       std::span<const std::uint8_t> data) {
  // The header's length field has 16 bits, so a full 64 KiB segment is one byte too many.
  if (data.size() > 0xFFFF)
    throw std::invalid_argument("a memory image holds at most 65535 data bytes");
  const auto header = encode_header(
      {.segment = segment, .offset = offset, .length = static_cast<std::uint16_t>(data.size())});
  std::vector<std::uint8_t> file(header.size() + data.size());
  std::copy(header.begin(), header.end(), file.begin());
  std::copy(data.begin(), data.end(), file.begin() + header.size());
  return file;
}

std::vector<std::uint8_t> mode13_data(const GreyImage& image, std::uint16_t offset) {
  require_size(image.width, image.height, image.pixels.size(), kMode13Width, kMode13Height);
  return from_offset(image.pixels, offset);
}

std::vector<std::uint8_t> mode2_data(const TwoLevelImage& image, std::uint16_t offset) {
  require_size(image.width, image.height, image.pixels.size(), kMode2Width, kMode2Height);
  std::vector<std::uint8_t> shown(kMode2ShownBytes, 0);
  for (int y = 0; y < image.height; ++y) {
    // Even rows fill the first bank and odd rows the second, 80 bytes each. Pixel x = 10 of row 3
    // goes to byte 8192 + 80 + 1 = 8273, under mask 0x20, since the leftmost pixel is the top bit.
    const std::size_t row = (y % 2) * kMode2OddBank + static_cast<std::size_t>(y / 2) * 80;
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != 0) shown[row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return from_offset(std::move(shown), offset);
}

// The offset both cuts the data and goes into the header, so each byte loads back at its own
// address: with offset 100 the data starts at pixel 100.
std::vector<std::uint8_t> mode13_picture_file(const GreyImage& image, std::uint16_t offset) {
  return memory_image(kMode13Segment, offset, mode13_data(image, offset));
}

std::vector<std::uint8_t> mode2_picture_file(const TwoLevelImage& image, std::uint16_t offset) {
  return memory_image(kMode2Segment, offset, mode2_data(image, offset));
}

std::optional<Dither> dither_by_name(std::string_view name) {
  if (name == "floyd") return Dither::floyd;
  if (name == "ordered") return Dither::ordered;
  if (name == "none") return Dither::none;
  return std::nullopt;
}

// The dithers index pixels without checks of their own and rely on this one. Negative sides are
// ruled out first, as the cast would turn them into huge sizes.
TwoLevelImage dither_two_levels(const GreyImage& image, Dither dither) {
  if (image.width < 0 || image.height < 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    throw std::invalid_argument("the grey image's pixels do not match its size");
  switch (dither) {
    case Dither::floyd: return floyd(image);
    case Dither::ordered: return ordered(image);
    case Dither::none: return threshold(image);
  }
  // Reached only by a value outside the named dithers, which is treated like none.
  return threshold(image);
}

}  // namespace quib::media
