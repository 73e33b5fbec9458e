#pragma once
// The adapter's code page 437 character sets, generated at build time from the console fonts.
#include <array>
#include <cstdint>

namespace quib::machine::screen {

// One byte a glyph row, the leftmost pixel in the highest bit.
using Glyph8x8 = std::array<std::uint8_t, 8>;    // graphics modes: the write-character service
using Glyph8x16 = std::array<std::uint8_t, 16>;  // text modes: 400 scan lines, 16-line font

extern const std::array<Glyph8x8, 256> kFont8x8;
extern const std::array<Glyph8x16, 256> kFont8x16;

}  // namespace quib::machine::screen
