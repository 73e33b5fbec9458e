#pragma once
// Picture files in the memory-image format, made from images: the 7-byte header, the bytes of
// a mode-13 or mode-2 screen laid out as the video memory holds them, and the reduction of a
// grey image to the two colours of mode 2. Pure functions; reading and writing files is the
// caller's business.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "machine/graphics/picture_file.h"
#include "machine/video_memory.h"

namespace quib::media {

inline constexpr std::uint8_t kMemoryImageTag = 0xFD;
using machine::graphics::kMemoryImageHeaderBytes;

inline constexpr std::uint16_t kMode13Segment = machine::kGraphicsSegment;
inline constexpr std::uint16_t kMode2Segment = machine::kTextSegment;
inline constexpr int kMode13Width = 320;
inline constexpr int kMode13Height = 200;
inline constexpr int kMode2Width = 640;
inline constexpr int kMode2Height = 200;
// Bytes of video memory that a screen shows: mode 13 one byte a pixel; mode 2 both banks of
// 8000 bytes with the 192 unshown bytes between them.
inline constexpr std::size_t kMode13ShownBytes = 64000;
inline constexpr std::size_t kMode2ShownBytes = 16192;
inline constexpr std::size_t kMode2OddBank = machine::kMode2OddBank;

// Numbers little-endian after the tag: segment, offset, length of the data that follows.
struct MemoryImageHeader {
  std::uint8_t tag = kMemoryImageTag;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint16_t length = 0;
  bool operator==(const MemoryImageHeader&) const = default;
};

std::array<std::uint8_t, kMemoryImageHeaderBytes> encode_header(const MemoryImageHeader& header);
// Empty when fewer than 7 bytes are given; the tag is passed on as it stands.
std::optional<MemoryImageHeader> decode_header(std::span<const std::uint8_t> bytes);

// Header (tag FDh, the segment and offset given, the data's length) followed by the data.
// Throws std::invalid_argument for more than 65535 data bytes.
std::vector<std::uint8_t> memory_image(std::uint16_t segment, std::uint16_t offset,
                                       std::span<const std::uint8_t> data);

// An 8-bit grey image, row by row: 0 black, 255 white.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A one-bit image, row by row, one byte a pixel: 1 white, 0 black.
struct TwoLevelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The data that, loaded at `offset` of the mode's segment, puts every pixel where the screen
// shows it. The bytes before `offset` cannot be reached by such a load and are left out, so the
// data runs from `offset` to the end of the shown bytes. Throws std::invalid_argument when the
// image is not the mode's size or the offset lies past the shown bytes.
//
// Mode 13: a 320 x 200 grey image, each grey value the colour register number of its pixel.
std::vector<std::uint8_t> mode13_data(const GreyImage& image, std::uint16_t offset = 0);
// Mode 2: a 640 x 200 one-bit image; even rows in the first bank, odd rows from 8192 on, the
// leftmost pixel of a byte in its top bit.
std::vector<std::uint8_t> mode2_data(const TwoLevelImage& image, std::uint16_t offset = 0);

// Whole picture files, header included, with the mode's segment and the offset in the header.
std::vector<std::uint8_t> mode13_picture_file(const GreyImage& image, std::uint16_t offset = 0);
std::vector<std::uint8_t> mode2_picture_file(const TwoLevelImage& image, std::uint16_t offset = 0);

enum class Dither : std::uint8_t {
  floyd,    // error diffusion, serpentine rows: smooth gradients, fine detail kept
  ordered,  // an 8 x 8 threshold matrix: a regular pattern, stable under small changes
  none,     // plain threshold at the middle grey
};

std::optional<Dither> dither_by_name(std::string_view name);
// Two levels of the same size as `image`, their local mean close to the grey they stand for.
TwoLevelImage dither_two_levels(const GreyImage& image, Dither dither);

}  // namespace quib::media
