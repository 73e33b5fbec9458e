// The text cursor, the colours and the clearing of the screen; text to redirected output.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "machine/screen/display.h"
#include "machine/screen/text_output.h"
#include "screen_fixture.h"

namespace quib::machine::screen::test {
namespace {

// In text mode the low four foreground bits stay in place, 16 becomes bit 7 and the low three
// background bits become bits 4 to 6. Foreground 20 gives 0x80 + 4 = 0x84; 15 on 9 gives 0x1F,
// since 9 loses its top bit. After an error the old colours must still stand.
TEST(SetTextColour, RulesByMode) {
  struct Case {
    const char* what;
    int mode;
    Arg foreground, background, border;
    int error;
    int text_attribute;  // in mode 0; else the foreground
  };
  const Case cases[] = {
      {"blinking red", 0, 20, {}, {}, 0, 0x84},       {"red", 0, 4, {}, {}, 0, 0x04},
      {"background bits 4-6", 0, 15, 9, {}, 0, 0x1F}, {"the highest", 0, 31, 15, 15, 0, 0xFF},
      {"border only", 0, {}, {}, 3, 0, 0x07},         {"foreground 32", 0, 32, {}, {}, 5, 0x07},
      {"background 16", 0, 1, 16, {}, 5, 0x07},       {"border 16", 0, {}, {}, 16, 5, 0x07},
      {"nothing in text", 0, {}, {}, {}, 5, 0x07},    {"256", 0, 256, {}, {}, 5, 0x07},
      {"mode 13 up to 255", 13, 255, {}, {}, 0, 255}, {"mode 13 nothing", 13, {}, {}, {}, 0, 15},
      {"mode 13 background", 13, 1, 0, {}, 5, 15},    {"mode 13 border", 13, {}, {}, 0, 5, 15},
      {"mode 2 at all", 2, 1, {}, {}, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    if (c.mode != 0) set_screen_mode(b.m, c.mode);
    EXPECT_EQ(error_of([&] { set_text_colour(b.m, c.foreground, c.background, c.border); }),
              c.error);
    if (c.mode == 0) {
      EXPECT_EQ(b.m.display.text_attribute, c.text_attribute);
      // The fill follows the text attribute, so later scrolls and clears blank in the same
      // colours.
      EXPECT_EQ(b.m.display.fill_attribute, c.text_attribute);
    } else {
      EXPECT_EQ(b.m.display.foreground, c.text_attribute);
    }
  }
}

TEST(SetTextColour, TextIsWrittenInTheAttributeAndOldTextKeepsItsOwn) {
  Text40 t;
  print_text(t.m, "a");
  set_text_colour(t.m, 20);
  print_text(t.m, "b");
  EXPECT_EQ(attribute_at(t.m, 1, 1), 0x07);
  EXPECT_EQ(attribute_at(t.m, 1, 2), 0x84);
}

TEST(MoveTextCursor, RangesAndErrors) {
  struct Case {
    const char* what;
    Arg row, column, visible, start_line, stop_line;
    int error;
  };
  const Case cases[] = {
      {"row 25", 25, {}, {}, {}, {}, 0},
      {"row only", 12, {}, {}, {}, {}, 0},
      {"scan lines", {}, {}, 1, 6, 7, 0},
      {"row 0", 0, 1, {}, {}, {}, 5},
      {"row 26", 26, 1, {}, {}, {}, 5},
      {"column 0", 1, 0, {}, {}, {}, 5},
      {"column 41", 1, 41, {}, {}, {}, 5},
      {"visible 2", {}, {}, 2, {}, {}, 5},
      {"scan line 32", {}, {}, {}, 32, {}, 5},
      {"stop line without a start", {}, {}, {}, {}, 7, 5},
      {"256 before its range", 256, {}, {}, {}, {}, 5},
      {"-1", {}, -1, {}, {}, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text40 t;
    // Printing one character at column 40 is the way to column 41, which can't be given as an
    // argument.
    move_text_cursor(t.m, 3, 41 - 1);
    print_text(t.m, "z");  // the cursor just past the edge of row 3
    const auto shape = t.m.display.cursor_shape;
    EXPECT_EQ(error_of([&] {
                move_text_cursor(t.m, c.row, c.column, c.visible, c.start_line, c.stop_line);
              }),
              c.error);
    // A refused call must change nothing, even if some of its arguments are valid: "column 41"
    // comes with a good row 1, yet the row stays 3. So all arguments have to be checked before any
    // is stored.
    if (c.error != 0) {
      expect_cursor(t.m, 3, 41);
      EXPECT_EQ(t.m.display.cursor_shape, shape);
    } else {
      // An argument left out keeps its value, including the position past the edge: "row only"
      // ends at row 12, column 41.
      expect_cursor(t.m, c.row.value_or(3), c.column.value_or(41));
    }
  }
}

TEST(ClearScreen, TextModeBlanksWithTheFillIncludingRow25) {
  Text40 t;
  print_line(t.m, "x");
  move_text_cursor(t.m, 25, 40);
  print_text(t.m, "y");
  set_text_colour(t.m, 20, 2);
  clear_screen(t.m);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(row_text(t.m, row), std::string(40, ' '));
    // Foreground 20 on background 2 gives 0x80 + 0x20 + 4 = 0xA4.
    EXPECT_EQ(attribute_at(t.m, row, 40), 0xA4);
  }
  expect_cursor(t.m, 1, 1);
  EXPECT_EQ(error_of([&] { clear_screen(t.m, 3); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { clear_screen(t.m, 256); }), error::kIllegalFunctionCall);
}

TEST(ClearScreen, GraphicsModesEndAllColour0WithBothCursorsReset) {
  for (const int mode : {13, 2}) {
    SCOPED_TRACE(mode);
    Bench b;
    set_screen_mode(b.m, mode);
    // Both memories are filled and both cursors moved away first, so that every later check needs
    // the clear to have acted.
    b.m.video.a000.fill(7);
    std::fill_n(b.m.video.b800.begin(), 16384, std::uint8_t{0xFF});
    move_text_cursor(b.m, 25, 3);
    b.m.graphics.cursor.last_point = {1, 1};
    clear_screen(b.m);
    if (mode == 13)
      EXPECT_TRUE(std::all_of(b.m.video.a000.begin(), b.m.video.a000.begin() + 64000,
                              [](std::uint8_t v) { return v == 0; }));
    else
      for (const int bank : {0, 8192})  // each bank's 8000 bytes of pixel rows
        EXPECT_TRUE(std::all_of(b.m.video.b800.begin() + bank, b.m.video.b800.begin() + bank + 8000,
                                [](std::uint8_t v) { return v == 0; }));
    expect_cursor(b.m, 1, 1);
    // The graphics cursor returns to the centre of the screen: (160, 100) of 320 by 200, or (320,
    // 100) of 640 by 200.
    EXPECT_EQ(b.m.graphics.cursor.last_point,
              (graphics::Point{static_cast<std::int16_t>(mode == 13 ? 160 : 320), 100}));
  }
}

TEST(RedirectedOutput, TextGoesToStandardOutputAndNotToTheScreen) {
  Bench b(Build::vga, true);
  const auto memory = b.m.video.b800;
  move_text_cursor(b.m, 5, 79);
  // At column 79 the fit rule would put a line end first on the screen; the expected output has
  // none, so the rule doesn't apply to redirected text.
  print_line(b.m, "a long text that does not fit");
  // A line feed and a carriage return each come out as a full "\r\n", while the cursor code and
  // the bell pass through as plain bytes.
  print_text(b.m, std::string("\n\r\x1e\x07", 4));
  EXPECT_EQ(b.host.stdout_bytes(), "a long text that does not fit\r\n\r\n\r\n\x1e\x07");
  EXPECT_EQ(b.m.video.b800, memory);
  expect_cursor(b.m, 5, 79);
}

}  // namespace
}  // namespace quib::machine::screen::test
