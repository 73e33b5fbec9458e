// Text output: wrapping, the fit rule, line ends, scrolling and the control codes.
#include "machine/screen/text_output.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "machine/screen/display.h"
#include "machine/screen/font.h"
#include "machine/sound/player.h"
#include "screen_fixture.h"

namespace quib::machine::screen::test {
namespace {

// The fortieth character leaves the cursor at column 41 of row 3 instead of wrapping at once, so
// the line end of print_line makes the single move to row 4. If the wrap came with the character
// itself, "b" would land on row 5.
TEST(PrintLine, AFullRowEndsOnTheNextRowAndLeavesTheRowAfterAlone) {
  Text40 t;
  move_text_cursor(t.m, 3, 1);
  print_line(t.m, std::string(40, 'a'));
  print_line(t.m, "b");
  EXPECT_EQ(row_text(t.m, 3), std::string(40, 'a'));
  EXPECT_EQ(row_text(t.m, 4), padded("b", 40));
  EXPECT_EQ(row_text(t.m, 5), std::string(40, ' '));
  expect_cursor(t.m, 5, 1);
}

// The room is 40 - column + 1. A text longer than that gets a line end first, unless the cursor
// stands at column 1, where a new row would give no more room. The 76 characters from column 1
// fill row 5 and put 36 on row 6, which leaves the cursor at column 37.
TEST(PrintText, TheFitRule) {
  struct Case {
    int column;
    std::size_t length;
    int first_row;  // where the text begins
    int first_column;
    int end_row;  // the cursor afterwards
    int end_column;
  };
  const Case cases[] = {
      {31, 16, 6, 1, 6, 17},   // room 10: to the next row first
      {25, 16, 5, 25, 5, 41},  // room 16: in place, ending just past the edge
      {1, 76, 5, 1, 6, 37},    // longer than a line at column 1: no line end first
      {40, 1, 5, 40, 5, 41},  {40, 2, 6, 1, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << ", length " << c.length);
    Text40 t;
    move_text_cursor(t.m, 5, c.column);
    std::string text(c.length, 'x');
    // The marker shows where the text began; a row of nothing but x would match at several
    // columns.
    text[0] = '<';
    print_text(t.m, text);
    EXPECT_EQ(row_text(t.m, c.first_row)[static_cast<std::size_t>(c.first_column - 1)], '<');
    expect_cursor(t.m, c.end_row, c.end_column);
  }
}

TEST(PrintText, ControlCodesCountForTheFitRule) {
  Text40 t;
  move_text_cursor(t.m, 5, 25);
  print_text(t.m, std::string(16, 'x'));  // just past the right edge of row 5
  // The code counts as one character and there is no room for it, so the line end goes to row 6,
  // column 1 before the up code returns to row 5. Without the fit rule the cursor would stay in
  // column 41.
  print_text(t.m, "\x1e");                // to row 6 first, then up
  expect_cursor(t.m, 5, 1);
  move_text_cursor(t.m, 24, 40);
  // Column 40 still has room for one character, so "y" is written in place and the cursor waits at
  // column 41 of row 24.
  print_text(t.m, "y");
  print_text(t.m, "\x1f");  // the line end on row 24 scrolls; down does nothing there
  expect_cursor(t.m, 24, 1);
  EXPECT_EQ(row_text(t.m, 23)[39], 'y');
}

TEST(PrintLine, ScrollingMovesRows1To24AndLeavesRow25) {
  Text40 t;
  print_line(t.m, "first");
  print_line(t.m, "second");
  move_text_cursor(t.m, 25, 1);
  print_text(t.m, "bottom");
  move_text_cursor(t.m, 24, 1);
  print_text(t.m, "last");
  // Ends the line after "last" on row 24, which scrolls once: "first" is lost, "second" becomes
  // row 1 and "last" row 23.
  print_line(t.m, "");
  EXPECT_EQ(row_text(t.m, 1), padded("second", 40));
  EXPECT_EQ(row_text(t.m, 23), padded("last", 40));
  EXPECT_EQ(row_text(t.m, 24), std::string(40, ' '));
  EXPECT_EQ(row_text(t.m, 25), padded("bottom", 40));
  expect_cursor(t.m, 24, 1);

  // A line end on row 25 continues from row 24: it scrolls and stays there.
  move_text_cursor(t.m, 25, 8);
  print_line(t.m, "");
  EXPECT_EQ(row_text(t.m, 22), padded("last", 40));
  EXPECT_EQ(row_text(t.m, 25), padded("bottom", 40));
  expect_cursor(t.m, 24, 1);
}

TEST(PrintLine, ScrollingUsesTheFillAttribute) {
  Text40 t;
  // Foreground 14 on background 1 gives 1 * 16 + 14 = 0x1E.
  set_text_colour(t.m, 14, 1);
  move_text_cursor(t.m, 24, 1);
  print_line(t.m, "");
  EXPECT_EQ(attribute_at(t.m, 24, 1), 0x1E);
  // Row 23 is the old row 24 moved up together with its attributes; only the newly blanked row
  // takes the fill.
  EXPECT_EQ(attribute_at(t.m, 23, 1), 0x07);
}

// A text row is eight pixel rows high, so the viewport is pixel rows 0 to 191 and row 25 is 192 to
// 199. Text row 24 starts at pixel row 184 and must arrive at 176.
TEST(ScrollTextViewport, GraphicsModesMoveEightPixelRowsAndKeepRow25) {
  {
    Bench b;
    set_screen_mode(b.m, 13);
    auto& a000 = b.m.video.a000;
    a000[8 * 320 + 5] = 11;     // text row 2, pixel row 0
    a000[15 * 320 + 319] = 12;  // text row 2, pixel row 7
    a000[0] = 13;               // text row 1: lost
    a000[184 * 320] = 14;       // text row 24: moves to row 23
    a000[192 * 320 + 7] = 15;   // row 25 stays
    scroll_text_viewport(b.m);
    EXPECT_EQ(a000[5], 11);
    EXPECT_EQ(a000[7 * 320 + 319], 12);
    EXPECT_EQ(a000[0], 0);
    EXPECT_EQ(a000[176 * 320], 14);
    EXPECT_EQ(a000[184 * 320], 0);
    EXPECT_EQ(a000[192 * 320 + 7], 15);
  }
  {
    Bench b;
    set_screen_mode(b.m, 2);
    auto& b800 = b.m.video.b800;
    // Mode 2 keeps even pixel rows in the first 8192 bytes and odd ones in the second, 80 bytes a
    // row. Pixel row 15, byte 79 is 8192 + 7 * 80 + 79 = 8831. A move of eight rows keeps a byte
    // in its bank, 320 bytes lower.
    const auto at = [](int y, int byte) { return (y % 2) * 8192 + (y / 2) * 80 + byte; };
    b800[at(8, 3)] = 0x81;    // text row 2, even pixel row
    b800[at(15, 79)] = 0x42;  // text row 2, odd pixel row
    b800[at(191, 0)] = 0xFF;  // text row 24, last pixel row: blanked
    b800[at(192, 1)] = 0x18;  // row 25
    b800[at(199, 2)] = 0x24;
    scroll_text_viewport(b.m);
    EXPECT_EQ(b800[at(0, 3)], 0x81);
    EXPECT_EQ(b800[at(7, 79)], 0x42);
    EXPECT_EQ(b800[at(183, 0)], 0xFF);
    EXPECT_EQ(b800[at(191, 0)], 0);
    EXPECT_EQ(b800[at(192, 1)], 0x18);
    EXPECT_EQ(b800[at(199, 2)], 0x24);
  }
}

TEST(PutChar, CursorCodes) {
  struct Case {
    const char* what;
    int row, column;
    std::uint8_t code;
    int end_row, end_column;
  };
  const Case cases[] = {
      {"up on row 1", 1, 7, 30, 1, 7},
      {"up", 9, 41, 30, 8, 41},
      {"up on row 25", 25, 3, 30, 25, 3},
      {"down on row 24", 24, 7, 31, 24, 7},
      {"down", 9, 41, 31, 10, 41},
      {"right", 9, 39, 28, 9, 40},
      {"right at the last column", 9, 40, 28, 10, 1},
      {"right at the end of row 24", 24, 40, 28, 24, 40},
      {"left", 9, 41, 29, 9, 40},
      {"left at column 1", 9, 1, 29, 8, 40},
      {"left on row 1", 1, 1, 29, 1, 1},
      {"home", 25, 30, 11, 1, 1},
      {"tab", 9, 2, 9, 9, 9},
      {"tab at a stop", 9, 9, 9, 9, 17},
      {"tab near the edge", 9, 38, 9, 9, 41},
      {"bell", 9, 5, 7, 9, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text40 t;
    // The cursor is set directly because move_text_cursor rejects column 41, where several of the
    // cases start.
    t.m.display.cursor = {c.row, c.column};
    // Both rows are kept, since a code may leave one row and end on another; apart from the tab,
    // no code here may change a character in either.
    const std::string before = row_text(t.m, c.row) + row_text(t.m, c.end_row);
    put_char(t.m, c.code);
    expect_cursor(t.m, c.end_row, c.end_column);
    if (c.code != 9) {
      EXPECT_EQ(row_text(t.m, c.row) + row_text(t.m, c.end_row), before);
    }
  }
}

TEST(PutChar, FormFeedBlanksTheViewportOnly) {
  Text40 t;
  print_line(t.m, "gone");
  move_text_cursor(t.m, 25, 1);
  print_text(t.m, "kept");
  set_text_colour(t.m, 2, 1);
  // Unlike clear_screen, the form feed stops above row 25. It blanks with the current fill, here 1
  // * 16 + 2 = 0x12, and sends the cursor home.
  put_char(t.m, 12);
  EXPECT_EQ(row_text(t.m, 1), std::string(40, ' '));
  EXPECT_EQ(attribute_at(t.m, 1, 1), 0x12);
  EXPECT_EQ(row_text(t.m, 25), padded("kept", 40));
  expect_cursor(t.m, 1, 1);
}

TEST(PutChar, OtherLowCodesAreGlyphs) {
  Text40 t;
  // The length has to be given because the text holds a zero byte, at which a plain C string would
  // end after two characters.
  print_text(t.m, std::string("\x01\x08\x00\x1b\x7f", 5));
  EXPECT_EQ(row_text(t.m, 1).substr(0, 5), std::string("\x01\x08\x00\x1b\x7f", 5));
  expect_cursor(t.m, 1, 6);
}

TEST(PutChar, TheBellWaitsForThePlayerAndSounds) {
  Text40 t;
  sound::play_tone(t.m, 440, 1.0F);  // 33 player ticks
  // Only events recorded from here on are searched for the bell's divisor.
  const auto before = t.host.events().size();
  put_char(t.m, 7);
  // The tone takes 33 ticks, so the clock can't have reached that point unless put_char waited for
  // the tone to finish.
  EXPECT_GE(t.m.now_ticks(), 33);
  bool beeped = false;
  for (std::size_t i = before; i < t.host.events().size(); ++i)
    beeped = beeped || t.host.events()[i].divisor == sound::kBellDivisor;
  EXPECT_TRUE(beeped);
}

// The window holds 24 * 80 = 1920 characters. These fill it without a scroll and leave the cursor
// at column 81; character 1921 then forces the one scroll, and the last 80 end on row 24 again.
TEST(PrintText, Mode2Fill2000Characters) {
  Bench b(Build::cga);
  set_screen_mode(b.m, 2);
  auto& b800 = b.m.video.b800;
  b800[8192 + 96 * 80] = 0x5A;  // row 25, pixel row 193
  // Each run of 80 characters has its own letter, so a row shows which run it holds. After one
  // scroll, row r holds run r counted from 0: row 1 shows B and row 24 shows Y.
  const auto code_of = [](int i) { return static_cast<char>('A' + (i / 80) % 26); };
  for (int i = 0; i < 1920; ++i) print_text(b.m, std::string(1, code_of(i)));
  expect_cursor(b.m, 24, 81);
  const auto glyph_row = [&](int row, int column, int line) {
    const int y = (row - 1) * 8 + line;
    return b800[static_cast<std::size_t>((y % 2) * 8192 + (y / 2) * 80 + column - 1)];
  };
  EXPECT_EQ(glyph_row(1, 1, 2), kFont8x8['A'][2]);  // nothing has scrolled yet
  for (int i = 1920; i < 2000; ++i) print_text(b.m, std::string(1, code_of(i)));
  expect_cursor(b.m, 24, 81);
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; column += 13)
      for (int line = 0; line < 8; ++line)
        ASSERT_EQ(glyph_row(row, column, line),
                  kFont8x8[static_cast<std::uint8_t>('A' + row)][line])
            << row << "," << column << "," << line;
  EXPECT_EQ(b800[8192 + 96 * 80], 0x5A);
  // The second cell of row 25, on pixel row 192, must still be blank, so no glyph has spilled
  // below the window.
  EXPECT_EQ(b800[96 * 80 + 1], 0);
}

TEST(PrintText, Mode13GlyphsTakeTheForegroundAndBlankTheRestOfTheCell) {
  Bench b;
  set_screen_mode(b.m, 13);
  auto& a000 = b.m.video.a000;
  const auto pixel = [&](int x, int y) { return a000[static_cast<std::size_t>(y) * 320 + x]; };
  // Colours the cells at columns 3 and 4 of row 2 beforehand, so that a glyph which only set its
  // foreground pixels would leave 99 visible around them.
  for (int y = 8; y < 16; ++y)
    for (int x = 16; x < 32; ++x) a000[static_cast<std::size_t>(y) * 320 + x] = 99;
  move_text_cursor(b.m, 2, 3);
  set_text_colour(b.m, 200);
  print_text(b.m, "A");
  set_text_colour(b.m, 0);
  print_text(b.m, "B");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The top bit of a font byte is the leftmost pixel, hence the shift of 0x80 to the right by
      // x.
      const bool set = (kFont8x8['A'][y] & (0x80 >> x)) != 0;
      EXPECT_EQ(pixel(16 + x, 8 + y), set ? 200 : 0);
      // "B" is drawn in colour 0, so its whole cell ends up 0, glyph and surroundings alike.
      EXPECT_EQ(pixel(24 + x, 8 + y), 0);
    }
  EXPECT_EQ(pixel(32, 8), 0);  // the next cell was never touched: 0 since the mode set
}

}  // namespace
}  // namespace quib::machine::screen::test
