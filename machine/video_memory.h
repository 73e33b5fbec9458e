#pragma once
// Video memory as byte arrays standing for the PC's segments: A000h (mode 13, one byte a pixel)
// and B800h (text pages and mode 2). Every segment is a full 64 KiB, so any 16-bit offset lands
// inside our memory; what lies past the shown part is kept but not displayed.
#include <array>
#include <cstdint>
#include <span>

namespace quib::machine {

inline constexpr std::uint16_t kGraphicsSegment = 0xA000;
inline constexpr std::uint16_t kTextSegment = 0xB800;
inline constexpr std::size_t kSegmentBytes = 65536;
// Mode 2 keeps its even rows in the first 8 KiB of B800h and its odd rows from this offset on.
inline constexpr std::uint16_t kMode2OddBank = 0x2000;

struct VideoMemory {
  std::array<std::uint8_t, kSegmentBytes> a000{};
  std::array<std::uint8_t, kSegmentBytes> b800{};
  // Any other segment stands for the program's own data area, which nothing shows.
  std::array<std::uint8_t, kSegmentBytes> data_area{};
  // Bumped by every writer, so hosts can tell when the screen may have changed.
  std::uint64_t version = 0;

  std::span<std::uint8_t> segment(std::uint16_t number) {
    if (number == kGraphicsSegment) return a000;
    if (number == kTextSegment) return b800;
    return data_area;
  }
};

}  // namespace quib::machine
