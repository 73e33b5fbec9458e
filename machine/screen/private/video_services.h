#pragma once
// Our stand-in for the video BIOS services that text output relies on: the mode set, writing
// one character into a cell, and scrolling or blanking a band of text rows. They work on video
// memory as the PC lays it out and take the geometry from the DisplayState.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "machine/machine.h"
#include "machine/run_time_error.h"

namespace quib::machine::screen {

inline constexpr std::uint8_t kBlankCode = 0x20;
inline constexpr std::uint8_t kSystemAttribute = 0x07;  // light grey on black

// Bits 0-3 foreground, 4-6 background, 7 blink (foreground numbers 16 and up).
inline std::uint8_t attribute_of(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                   (foreground >= 16 ? 0x80 : 0));
}

inline bool is_graphics(const DisplayState& d) { return d.mode.kind == ModeKind::graphics; }

// Every argument given to a screen or text operation must lie in 0 to 255 first.
inline void check_byte_argument(const std::optional<int>& arg) {
  if (arg && (*arg < 0 || *arg > 255)) throw RunTimeError(error::kIllegalFunctionCall);
}

// Where the video BIOS puts the hardware cursor: the cursor's cell, or the last column while
// the cursor stands just past the right edge.
inline TextCursor hardware_cursor(const DisplayState& d) {
  return {d.cursor.row, std::min(d.cursor.column, d.mode.columns)};
}

// Sets the BIOS mode of the DisplayState's record: video memory cleared as the mode set clears
// it (text pages to blanks in attribute 7, graphics to colour 0), every page's cursor at 1, 1.
void set_video_mode(Machine& m);

// Writes one character into the cell at (row, column), both from 1. Text modes: the code and
// `attribute_or_colour` into the cell's two bytes of the active page. Graphics modes: the 8 x 8
// glyph with its pixels in colour `attribute_or_colour` and the cell's other pixels colour 0.
void write_character(Machine& m, int row, int column, std::uint8_t code,
                     std::uint8_t attribute_or_colour);

// Moves text rows top + 1 to bottom up by one over the full width and blanks the bottom row:
// text modes with spaces in `fill_attribute`, graphics modes (8 pixel rows a text row) with
// colour 0. A band of one row is only blanked.
void scroll_rows_up(Machine& m, int top, int bottom, std::uint8_t fill_attribute);

// Blanks text rows top to bottom as scrolling does.
void blank_rows(Machine& m, int top, int bottom, std::uint8_t fill_attribute);

}  // namespace quib::machine::screen
