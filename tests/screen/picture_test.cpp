// The screen as a monitor shows it, and the text screen as text.
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/graphics/palette.h"
#include "machine/screen/display.h"
#include "machine/screen/font.h"
#include "machine/screen/text_dump.h"
#include "machine/screen/text_output.h"
#include "screen_fixture.h"

namespace quib::machine::screen::test {
namespace {

using Rgb = std::array<int, 3>;

// Pixels are stored row by row, three bytes each in the order red, green, blue. Pixel (9, 0)
// starts at byte 27. The coordinates count from 0 and must lie inside the picture, as nothing
// checks them here.
Rgb at(const machine::ScreenPicture& p, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * p.width + x) * 3;
  return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// Writes the cell straight into video memory, so any code and attribute can be set without moving
// the cursor or changing the text colours. Row and column count from 1.
void put_cell(Machine& m, int row, int column, std::uint8_t code, std::uint8_t attribute) {
  const std::size_t i = cell_offset(m, row, column);
  m.video.b800[i] = code;
  m.video.b800[i + 1] = attribute;
}

// A glyph row of the 16-line font whose rightmost pixel is set.
int row_with_last_pixel(std::uint8_t code) {
  // Bit 0 is the rightmost of a glyph row's eight pixels. The first matching row is returned, or
  // -1 if there is none.
  for (int y = 0; y < 16; ++y)
    if ((kFont8x16[code][static_cast<std::size_t>(y)] & 1) != 0) return y;
  return -1;
}

TEST(ScreenPicture, TextCellsAreNineByEighteenOrDoubled) {
  Bench b;
  put_cell(b.m, 1, 1, 0xDB, 0x1E);  // full block, yellow on blue
  const machine::ScreenPicture p = b.m.picture();
  // A cell is 9 pixels wide and 16 high: 80 x 9 = 720 and 25 x 16 = 400.
  ASSERT_EQ(p.width, 720);
  ASSERT_EQ(p.height, 400);
  ASSERT_EQ(p.rgb.size(), 720u * 400 * 3);
  EXPECT_EQ(at(p, 0, 0), (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(at(p, 7, 15), (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(at(p, 8, 8), (Rgb{0xFF, 0xFF, 0x55}));  // C0h-DFh: the ninth column repeats
  EXPECT_EQ(at(p, 9, 0), (Rgb{0, 0, 0}));           // the next cell: a space on black

  Bench forty;
  // Text after mode 13 keeps 40 columns, which is how the test gets the wide cells.
  set_screen_mode(forty.m, 13);
  set_screen_mode(forty.m, 0);
  put_cell(forty.m, 2, 2, 0xDB, 0x04);
  const machine::ScreenPicture q = forty.m.picture();
  ASSERT_EQ(q.width, 720);
  EXPECT_EQ(at(q, 17, 16), (Rgb{0, 0, 0}));
  // At 40 columns a cell is 18 pixels wide, so the picture is still 720 across. Cell (2, 2) covers
  // x 18 to 35 and y 16 to 31; the checks sit on its edges and just outside them.
  EXPECT_EQ(at(q, 18, 16), (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(at(q, 35, 31), (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(at(q, 36, 16), (Rgb{0, 0, 0}));
}

TEST(ScreenPicture, TheNinthColumnRepeatsOnlyForLineGlyphs) {
  for (const std::uint8_t code : {std::uint8_t{0xC4}, std::uint8_t{0xB2}}) {
    SCOPED_TRACE(static_cast<int>(code));
    // On a row whose eighth pixel is lit, a repeated ninth column is bright and an empty one is
    // black, so the two cases can be told apart. C4h lies in the repeating range C0h-DFh and B2h
    // outside it.
    const int y = row_with_last_pixel(code);
    ASSERT_GE(y, 0);
    Bench b;
    put_cell(b.m, 1, 1, code, 0x0F);
    const Rgb expected = code == 0xC4 ? Rgb{0xFF, 0xFF, 0xFF} : Rgb{0, 0, 0};
    EXPECT_EQ(at(b.m.picture(), 8, y), expected);
  }
}

TEST(ScreenPicture, BlinkingCharactersHideInTheirHiddenPhase) {
  Bench b;
  // The attribute is A4h: blink in bit 7, background 2 (green), foreground 4 (red). The full block
  // covers its cell, so pixel (0, 0) shows red when visible and the green background when hidden.
  put_cell(b.m, 1, 1, 0xDB, 0x84 | 0x20);  // blinking red on green (background from bits 4-6)
  put_cell(b.m, 1, 2, 0xDB, 0x04);
  EXPECT_EQ(at(b.m.picture(true), 0, 0), (Rgb{0xAA, 0, 0}));
  EXPECT_EQ(at(b.m.picture(false), 0, 0), (Rgb{0, 0xAA, 0}));
  // The neighbour has no blink bit and must stay lit in the hidden phase.
  EXPECT_EQ(at(b.m.picture(false), 9, 0), (Rgb{0xAA, 0, 0}));
}

TEST(ScreenPicture, GraphicsModesPixelForPixel) {
  Bench vga;
  set_screen_mode(vga.m, 13);
  graphics::set_palette_entry(vga.m, 5, 0x00203F);  // red 63, green 32, blue 0
  vga.m.video.a000[199 * 320 + 319] = 5;
  const machine::ScreenPicture p = vga.m.picture();
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 200);
  // Six-bit levels are stretched to the full eight bits: 63 becomes 255, and 32 becomes 130, not
  // 128 as a plain shift would give.
  EXPECT_EQ(at(p, 319, 199), (Rgb{255, 130, 0}));
  EXPECT_EQ(at(p, 0, 0), (Rgb{0, 0, 0}));

  Bench cga(Build::cga);
  set_screen_mode(cga.m, 2);
  // 8192 selects the bank of odd rows, 40 x 80 its row 40, which is screen row 2 x 40 + 1 = 81.
  // Bit 0 of byte 2 is the last of its eight pixels: 2 x 8 + 7 = 23.
  cga.m.video.b800[8192 + 40 * 80 + 2] = 0x01;  // row 81, x 23
  const machine::ScreenPicture q = cga.m.picture();
  ASSERT_EQ(q.width, 640);
  ASSERT_EQ(q.height, 200);
  EXPECT_EQ(at(q, 23, 81), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(q, 22, 81), (Rgb{0, 0, 0}));
  EXPECT_EQ(at(q, 23, 80), (Rgb{0, 0, 0}));
}

TEST(TextDump, RowsAsUnicodeAndAttributesAsHex) {
  Bench b;
  // Codes below 20h are drawn as glyphs and not treated as control characters, so 01h becomes a
  // face, while 00h comes out as a space.
  put_cell(b.m, 1, 1, 0x01, 0x84);
  put_cell(b.m, 1, 2, 0xC4, 0x1f);
  put_cell(b.m, 1, 3, 0x00, 0x07);
  put_cell(b.m, 25, 80, 'z', 0xA0);
  const auto rows = text_rows(b.m);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "\u263A\u2500 " + std::string(77, ' '));
  EXPECT_EQ(rows[24], std::string(79, ' ') + "z");
  const auto attributes = attribute_rows(b.m);
  ASSERT_EQ(attributes.size(), 25u);
  EXPECT_EQ(attributes[0].substr(0, 6), "841f07");
  EXPECT_EQ(attributes[0].size(), 160u);
  // Each cell takes two hex digits, so a row is 160 long and column 80 starts at 79 x 2 = 158.
  EXPECT_EQ(attributes[24].substr(158), "a0");

  // Final text: 25 text rows, an empty line, 25 attribute rows, each line ended.
  std::vector<std::string> lines;
  std::istringstream in(final_text(b.m));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 25 + 1 + 25 lines. Reading by lines can't tell whether the last one was ended, so the final
  // character is checked separately below.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], rows[0]);
  EXPECT_EQ(lines[24], rows[24]);
  EXPECT_EQ(lines[25], "");
  EXPECT_EQ(lines[26], attributes[0]);
  EXPECT_EQ(lines[50], attributes[24]);
  EXPECT_EQ(final_text(b.m).back(), '\n');
}

TEST(TextDump, GraphicsModesHaveNoText) {
  Bench b;
  set_screen_mode(b.m, 13);
  // The whole-screen dump answers with one word in a graphics mode, while the two row functions
  // fail with an error.
  EXPECT_EQ(final_text(b.m), "graphics\n");
  EXPECT_EQ(error_of([&] { text_rows(b.m); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { attribute_rows(b.m); }), error::kIllegalFunctionCall);
}

}  // namespace
}  // namespace quib::machine::screen::test
