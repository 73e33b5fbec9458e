// The video BIOS services of text output, on our video memory.
#include "machine/screen/private/video_services.h"

#include <cstring>

#include "machine/screen/font.h"

namespace quib::machine::screen {

namespace {

// Mode 2 keeps even pixel rows in the first 8 KiB bank and odd rows in the second.
constexpr std::size_t kOddBank = kMode2OddBank;
constexpr int kCellPixels = 8;

// A cell is two bytes, character then attribute, so a row of 80 columns takes 160 bytes.
struct TextRows {
  std::uint8_t* base = nullptr;  // row 1 of the active page
  std::size_t row_bytes = 0;
};

TextRows text_rows(Machine& m) {
  const DisplayState& d = m.display;
  const auto page = static_cast<std::size_t>(d.active_page) * d.mode.page_bytes;
  return {m.video.b800.data() + page, static_cast<std::size_t>(d.mode.columns) * 2};
}

// A text row of a graphics mode is one contiguous run of bytes in each bank: 8 pixel rows of
// 320 bytes in mode 13, 4 of 80 bytes in each bank of mode 2.
struct GraphicsBanks {
  std::uint8_t* base[2] = {nullptr, nullptr};
  int count = 0;
  std::size_t row_bytes = 0;
};

GraphicsBanks graphics_banks(Machine& m) {
  // Eight bits per pixel picks mode 13, where a text row is 2560 bytes in one bank; otherwise each
  // of the two banks holds 320 bytes of it.
  if (m.display.mode.bits_per_pixel == 8)
    return {{m.video.a000.data(), nullptr}, 1, static_cast<std::size_t>(kCellPixels) * 320};
  std::uint8_t* b800 = m.video.b800.data();
  return {{b800, b800 + kOddBank}, 2, static_cast<std::size_t>(kCellPixels / 2) * 80};
}

void fill_text_cells(std::uint8_t* at, std::size_t cells, std::uint8_t attribute) {
  for (std::size_t i = 0; i < cells; ++i) {
    at[2 * i] = kBlankCode;
    at[2 * i + 1] = attribute;
  }
}

// Row and column count from 1 and are not checked here. The glyph replaces the whole cell: its
// unset pixels become 0 instead of keeping what was there.
void draw_glyph(Machine& m, int row, int column, std::uint8_t code, std::uint8_t colour) {
  const Glyph8x8& glyph = kFont8x8[code];
  const int y0 = (row - 1) * kCellPixels;
  if (m.display.mode.bits_per_pixel == 8) {
    std::uint8_t* cell = m.video.a000.data() + static_cast<std::size_t>(y0) * 320 +
                         static_cast<std::size_t>(column - 1) * kCellPixels;
    // Bit 7 of a glyph byte is the leftmost pixel.
    for (int gy = 0; gy < kCellPixels; ++gy, cell += 320)
      for (int gx = 0; gx < kCellPixels; ++gx)
        cell[gx] = (glyph[gy] & (0x80 >> gx)) != 0 ? colour : 0;
    return;
  }
  // Mode 2: a glyph row is one byte; text is drawn in colour 1, so the row is the glyph's.
  const std::uint8_t on = colour != 0 ? 0xFF : 0x00;
  for (int gy = 0; gy < kCellPixels; ++gy) {
    const int y = y0 + gy;
    // For row 2, column 1 and gy 1, y is 9: an odd row, so the byte lies at kOddBank + 4 * 80.
    const std::size_t at = (y & 1) * kOddBank + static_cast<std::size_t>(y >> 1) * 80 +
                           static_cast<std::size_t>(column - 1);
    m.video.b800[at] = glyph[gy] & on;
  }
}

}  // namespace

// The display's mode must already be the new one, since it decides which memory is cleared and
// how. The saved cursors of the pages go back to their defaults too.
void set_video_mode(Machine& m) {
  const DisplayState& d = m.display;
  if (d.mode.number == 13) {
    m.video.a000.fill(0);
  } else if (is_graphics(d)) {
    std::fill_n(m.video.b800.begin(), 2 * kOddBank, std::uint8_t{0});
  } else {
    // Every page is blanked, not just the active one; half the byte count is the number of cells.
    const auto pages = static_cast<std::size_t>(d.mode.highest_page + 1) * d.mode.page_bytes;
    fill_text_cells(m.video.b800.data(), pages / 2, kSystemAttribute);
  }
  m.display.page_cursors.fill(TextCursor{});
  ++m.video.version;
}

void write_character(Machine& m, int row, int column, std::uint8_t code,
                     std::uint8_t attribute_or_colour) {
  if (is_graphics(m.display)) {
    draw_glyph(m, row, column, code, attribute_or_colour);
  } else {
    const TextRows rows = text_rows(m);
    std::uint8_t* cell = rows.base + static_cast<std::size_t>(row - 1) * rows.row_bytes +
                         static_cast<std::size_t>(column - 1) * 2;
    cell[0] = code;
    cell[1] = attribute_or_colour;
  }
  ++m.video.version;
}

// Moves rows top + 1 to bottom up by one, then blanks the bottom row: for rows 1 to 24, 23 rows
// move. When top equals bottom, the row is only blanked. The version is counted up in blank_rows,
// which covers the move as well.
void scroll_rows_up(Machine& m, int top, int bottom, std::uint8_t fill_attribute) {
  if (bottom > top) {
    const auto moved = static_cast<std::size_t>(bottom - top);
    const auto first = static_cast<std::size_t>(top - 1);
    if (is_graphics(m.display)) {
      const GraphicsBanks banks = graphics_banks(m);
      // Both banks must shift alike, or the even and odd pixel rows would come apart. Source and
      // destination overlap, hence memmove.
      for (int b = 0; b < banks.count; ++b)
        std::memmove(banks.base[b] + first * banks.row_bytes,
                     banks.base[b] + (first + 1) * banks.row_bytes, moved * banks.row_bytes);
    } else {
      const TextRows rows = text_rows(m);
      std::memmove(rows.base + first * rows.row_bytes, rows.base + (first + 1) * rows.row_bytes,
                   moved * rows.row_bytes);
    }
  }
  blank_rows(m, bottom, bottom, fill_attribute);
}

// Both end rows are included. With bottom below top - 1 the unsigned count would wrap to a huge
// value. Graphics modes ignore fill_attribute and set the pixels to 0.
void blank_rows(Machine& m, int top, int bottom, std::uint8_t fill_attribute) {
  const auto first = static_cast<std::size_t>(top - 1);
  const auto count = static_cast<std::size_t>(bottom - top + 1);
  if (is_graphics(m.display)) {
    const GraphicsBanks banks = graphics_banks(m);
    for (int b = 0; b < banks.count; ++b)
      std::fill_n(banks.base[b] + first * banks.row_bytes, count * banks.row_bytes,
                  std::uint8_t{0});
  } else {
    const TextRows rows = text_rows(m);
    fill_text_cells(rows.base + first * rows.row_bytes, count * rows.row_bytes / 2, fill_attribute);
  }
  ++m.video.version;
}

}  // namespace quib::machine::screen
