#pragma once
// The PixelLayer of each graphics mode: the few primitives through which points, lines, boxes
// and circles touch video memory. Each layer is a type with static inline primitives, so a
// drawing routine is instantiated once per mode and its inner loop has no indirect calls; the
// mode in force picks the instantiation once per operation.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "machine/machine.h"
#include "machine/run_time_error.h"

namespace quib::machine::graphics {

// A located pixel: its byte in the segment and, where a byte holds several pixels, its bit.
struct PixelAddress {
  std::uint16_t offset = 0;
  std::uint8_t mask = 0xFF;
};

// Mode 13 at A000h: one byte a pixel, 320 bytes a row.
struct Mode13Layer {
  static constexpr int kBytesPerRow = 320;

  static std::uint8_t* memory(VideoMemory& video) { return video.a000.data(); }
  static const std::uint8_t* memory(const VideoMemory& video) { return video.a000.data(); }

  static PixelAddress locate(int x, int y) { return at_column(row_start(y), x); }
  // locate in two halves, so that pixels of one row share the row's part.
  static int row_start(int y) { return y * kBytesPerRow; }
  static PixelAddress at_column(int row, int x) {
    return {static_cast<std::uint16_t>(row + x), 0xFF};
  }
  static std::uint8_t encode_colour(int colour) { return static_cast<std::uint8_t>(colour); }
  static std::uint8_t read_at(const std::uint8_t* mem, PixelAddress at) { return mem[at.offset]; }
  static void write_at(std::uint8_t* mem, PixelAddress at, std::uint8_t colour) {
    mem[at.offset] = colour;
  }
  static void fill_run(std::uint8_t* mem, PixelAddress at, int count, std::uint8_t colour) {
    // Runs stay inside one row of the shown 64000 bytes, far from the end of the segment.
    std::fill_n(mem + at.offset, count, colour);
  }
  static PixelAddress next_row(PixelAddress at) {
    return {static_cast<std::uint16_t>(at.offset + kBytesPerRow), at.mask};
  }
  static PixelAddress previous_row(PixelAddress at) {
    return {static_cast<std::uint16_t>(at.offset - kBytesPerRow), at.mask};
  }
  static PixelAddress next_column(PixelAddress at) {
    return {static_cast<std::uint16_t>(at.offset + 1), at.mask};
  }
};

// Mode 2 at B800h: one bit a pixel, the leftmost in bit 7; even rows in the first 8 KiB bank,
// odd rows in the second, 80 bytes a row.
struct Mode2Layer {
  static constexpr int kBytesPerRow = 80;
  static constexpr std::uint16_t kOddBank = kMode2OddBank;
  // From the end of an odd row's bank slot back to the following even row: 8192 - 80.
  static constexpr std::uint16_t kOddToEven = 0x1FB0;

  static std::uint8_t* memory(VideoMemory& video) { return video.b800.data(); }
  static const std::uint8_t* memory(const VideoMemory& video) { return video.b800.data(); }

  static PixelAddress locate(int x, int y) { return at_column(row_start(y), x); }
  static int row_start(int y) { return (y & 1) * kOddBank + (y >> 1) * kBytesPerRow; }
  static PixelAddress at_column(int row, int x) {
    return {static_cast<std::uint16_t>(row + (x >> 3)), static_cast<std::uint8_t>(0x80 >> (x & 7))};
  }
  static std::uint8_t encode_colour(int colour) { return (colour & 0xFF) != 0 ? 1 : 0; }
  static std::uint8_t read_at(const std::uint8_t* mem, PixelAddress at) {
    return (mem[at.offset] & at.mask) != 0 ? 1 : 0;
  }
  static void write_at(std::uint8_t* mem, PixelAddress at, std::uint8_t colour) {
    std::uint8_t& byte = mem[at.offset];
    byte = colour != 0 ? (byte | at.mask) : (byte & ~at.mask);
  }
  static void fill_run(std::uint8_t* mem, PixelAddress at, int count, std::uint8_t colour) {
    std::uint16_t offset = at.offset;
    // Pixel position of the first pixel within its byte, 0 for bit 7.
    int first = std::countl_zero(at.mask);
    while (count > 0) {
      const int last = first + count - 1 < 7 ? first + count - 1 : 7;
      const auto bits = static_cast<std::uint8_t>((0xFF >> first) & (0xFF << (7 - last)));
      std::uint8_t& byte = mem[offset];
      byte = colour != 0 ? (byte | bits) : (byte & ~bits);
      count -= last - first + 1;
      first = 0;
      ++offset;
    }
  }
  static PixelAddress next_row(PixelAddress at) {
    const bool odd = at.offset >= kOddBank;
    return {static_cast<std::uint16_t>(odd ? at.offset - kOddToEven : at.offset + kOddBank),
            at.mask};
  }
  static PixelAddress previous_row(PixelAddress at) {
    const bool odd = at.offset >= kOddBank;
    return {static_cast<std::uint16_t>(odd ? at.offset - kOddBank : at.offset + kOddToEven),
            at.mask};
  }
  static PixelAddress next_column(PixelAddress at) {
    if (at.mask == 0x01) return {static_cast<std::uint16_t>(at.offset + 1), 0x80};
    return {at.offset, static_cast<std::uint8_t>(at.mask >> 1)};
  }
};

// Runs `draw` with the layer of the mode in force; a text mode has none: error 5.
template <class Draw>
decltype(auto) with_pixel_layer(const Machine& m, Draw&& draw) {
  const auto& mode = m.display.mode;
  if (mode.kind == screen::ModeKind::graphics) {
    if (mode.bits_per_pixel == 8) return std::forward<Draw>(draw)(Mode13Layer{});
    if (mode.bits_per_pixel == 1) return std::forward<Draw>(draw)(Mode2Layer{});
  }
  throw RunTimeError(error::kIllegalFunctionCall);
}

inline bool in_graphics_mode(const Machine& m) {
  return m.display.mode.kind == screen::ModeKind::graphics;
}

}  // namespace quib::machine::graphics
