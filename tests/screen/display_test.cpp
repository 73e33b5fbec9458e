// Mode switches, the display found at start and the program's end.
#include "machine/screen/display.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/graphics/palette.h"
#include "machine/screen/text_output.h"
#include "machine/trace.h"
#include "screen_fixture.h"

namespace quib::machine::screen::test {
namespace {

// Blank means a space with attribute 07h in each cell, so a zeroed text page does not pass. The
// width is that of the mode in force: after a switch to 40 columns, 25 x 40 cells are checked on
// each page.
bool text_screen_blank(const Machine& m, int pages = 1) {
  for (int page = 0; page < pages; ++page)
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= m.display.mode.columns; ++column) {
        const std::size_t at = cell_offset(m, row, column, page);
        if (m.video.b800[at] != ' ' || m.video.b800[at + 1] != 0x07) return false;
      }
  return true;
}

TEST(StartUp, AdoptsTheBlankColourTextScreenWithoutTouchingIt) {
  Bench b;
  const DisplayState& d = b.m.display;
  EXPECT_EQ(d.mode.number, 0);
  EXPECT_EQ(d.mode.columns, 80);
  EXPECT_EQ(d.colour_switch, 1);
  EXPECT_EQ(d.cursor.row, 1);
  EXPECT_EQ(d.cursor.column, 1);
  EXPECT_FALSE(d.screen_used);
  // Pages 0 to 7 are checked, not only the one shown.
  EXPECT_TRUE(text_screen_blank(b.m, 8));
}

TEST(SetScreenMode, RequestingTheModeInForceChangesNothing) {
  Bench b;
  set_screen_mode(b.m, 13);
  // Each value set here differs from what a real switch would leave (pixel 0, colour 15, cursor at
  // 1, 1), so a hidden reset would show up below.
  b.m.video.a000[1234] = 77;
  graphics::set_palette_entry(b.m, 3, 0x010203);
  set_text_colour(b.m, 200);
  move_text_cursor(b.m, 7, 9);
  const auto palette = b.m.graphics.palette;
  // Taken after the setup, so that only the two repeated requests could still move it.
  const auto versions = b.m.version();
  b.m.graphics.cursor.last_point = {5, 6};

  set_screen_mode(b.m, 13);
  // Naming page 0 for both pages, when they are already 0, must be as harmless as leaving them
  // out.
  set_screen_mode(b.m, 13, {}, 0, 0);

  EXPECT_EQ(b.m.video.a000[1234], 77);
  EXPECT_EQ(b.m.graphics.palette, palette);
  EXPECT_EQ(b.m.display.foreground, 200);
  EXPECT_EQ(b.m.display.cursor.row, 7);
  EXPECT_EQ(b.m.display.cursor.column, 9);
  EXPECT_EQ(b.m.graphics.cursor.last_point, (graphics::Point{5, 6}));
  EXPECT_EQ(b.m.version(), versions);
}

TEST(SetScreenMode, ARealSwitchResetsTheScreenCursorAndColours) {
  struct Case {
    int from;
    int to;
    int columns;
    int foreground;
    int bios_mode;
    graphics::Point centre;
  };
  // The BIOS modes are 1 and 3 for colour text at 40 and 80 columns, 19 (13h) for 320 x 200 and 6
  // for 640 x 200. The centre is half of each size, as in 320 / 2 = 160 and 200 / 2 = 100, and is
  // compared for the graphics modes only.
  const Case cases[] = {
      {13, 0, 40, 7, 1, {}},  // text after mode 13 keeps its 40 columns
      {2, 0, 80, 7, 3, {}},   // and after mode 2 its 80
      {0, 13, 40, 15, 19, {160, 100}},
      {0, 2, 80, 1, 6, {320, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    Bench b;
    // A new bench is already in mode 0, so only the other starting modes need a switch first.
    if (c.from != 0) set_screen_mode(b.m, c.from);
    // Text, pixels and a palette entry are all made dirty, so the checks after the switch can't
    // pass on memory that was clean from the start.
    print_text(b.m, "dirt");
    b.m.video.a000.fill(9);
    graphics::set_palette_entry(b.m, 0, 0x3F3F3F);
    const auto versions = b.m.version();

    set_screen_mode(b.m, c.to);

    const DisplayState& d = b.m.display;
    EXPECT_EQ(d.mode.number, c.to);
    EXPECT_EQ(d.mode.columns, c.columns);
    EXPECT_EQ(d.mode.rows, 25);
    EXPECT_EQ(d.bios_mode, c.bios_mode);
    EXPECT_EQ(d.viewport.top, 1);
    // The text viewport ends at row 24, although the mode has 25 rows.
    EXPECT_EQ(d.viewport.bottom, 24);
    EXPECT_EQ(d.cursor.row, 1);
    EXPECT_EQ(d.cursor.column, 1);
    EXPECT_EQ(d.foreground, c.foreground);
    EXPECT_EQ(d.background, 0);
    EXPECT_GT(b.m.version(), versions);
    if (c.to == 0) {
      EXPECT_TRUE(text_screen_blank(b.m));
      EXPECT_EQ(d.text_attribute, 0x07);
    } else {
      EXPECT_EQ(b.m.graphics.cursor.last_point, c.centre);
      if (c.to == 13) {
        EXPECT_EQ(b.m.video.a000[0], 0);
        // The last pixel of the screen: 320 x 200 - 1 = 63999.
        EXPECT_EQ(b.m.video.a000[63999], 0);
        EXPECT_EQ(b.m.graphics.palette, graphics::default_palette());
      } else {
        EXPECT_EQ(b.m.video.b800[0], 0);
        // Odd rows live in a second bank at 8192. Offset 3999 there is 49 x 80 + 79, the last byte
        // of screen row 2 x 49 + 1 = 99, so both banks are seen to be cleared.
        EXPECT_EQ(b.m.video.b800[8192 + 3999], 0);
      }
    }
  }
}

TEST(SetScreenMode, BadRequestsFailWithError5AndChangeNothing) {
  struct Case {
    const char* what;
    Build build;
    Arg mode, colour_switch, active_page, visual_page;
  };
  // An empty argument is one left out. In the page cases the mode itself is valid, so they show
  // that the pages are checked before the mode takes effect. Leaving out every argument is an
  // error, while a page alone is accepted, as PagesKeepTheirOwnTextAndCursor shows.
  const Case cases[] = {
      {"mode 14", Build::vga, 14, {}, {}, {}},
      {"mode 256", Build::vga, 256, {}, {}, {}},
      {"mode -1", Build::vga, -1, {}, {}, {}},
      {"mode 1 is not carried", Build::vga, 1, {}, {}, {}},
      {"mode 13 in the CGA build", Build::cga, 13, {}, {}, {}},
      {"no argument", Build::vga, {}, {}, {}, {}},
      {"page 1 in mode 2", Build::vga, 2, {}, 1, {}},
      {"page 8 in text", Build::vga, 0, {}, 8, {}},
      {"visual page 256", Build::vga, 0, {}, {}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b(c.build);
    set_text_colour(b.m, 4);
    print_text(b.m, "kept");
    // Whole copies from before the request: the checks below compare the machine with these and
    // not with fixed values.
    const auto memory = b.m.video.b800;
    const DisplayState before = b.m.display;
    EXPECT_EQ(error_of([&] {
                set_screen_mode(b.m, c.mode, c.colour_switch, c.active_page, c.visual_page);
              }),
              error::kIllegalFunctionCall);
    EXPECT_EQ(b.m.video.b800, memory);
    EXPECT_EQ(b.m.display.mode.number, before.mode.number);
    EXPECT_EQ(b.m.display.mode.columns, before.mode.columns);
    EXPECT_EQ(b.m.display.bios_mode, before.bios_mode);
    EXPECT_EQ(b.m.display.foreground, 4);
    EXPECT_EQ(b.m.display.active_page, 0);
    // Four characters were printed from column 1, so the cursor still stands at 1 + 4 = 5.
    EXPECT_EQ(b.m.display.cursor.column, 5);
  }
}

TEST(SetScreenMode, PagesKeepTheirOwnTextAndCursor) {
  Bench b;
  print_text(b.m, "zero");
  set_screen_mode(b.m, {}, {}, 1);  // active and shown page 1, no mode set: nothing cleared
  EXPECT_EQ(b.m.display.cursor.column, 1);
  print_text(b.m, "one");
  EXPECT_EQ(row_text(b.m, 1, 1).substr(0, 3), "one");
  EXPECT_EQ(row_text(b.m, 1, 0).substr(0, 4), "zero");
  set_screen_mode(b.m, {}, {}, 0);
  // Page 0 gets back the cursor it had after "zero", not the one that "one" left on page 1.
  EXPECT_EQ(b.m.display.cursor.column, 5);
}

TEST(SetScreenMode, ColourOffIsTheBiosModeBelow) {
  Bench b;
  set_screen_mode(b.m, 0, 0);
  EXPECT_EQ(b.m.display.bios_mode, 2);
  EXPECT_EQ(b.m.display.colour_switch, 0);
  // Going through mode 13 is how the test gets a 40-column text screen. With colour off, the BIOS
  // mode is then 0 instead of 1, as it was 2 instead of 3 at 80 columns.
  set_screen_mode(b.m, 13);
  set_screen_mode(b.m, 0, 0);
  EXPECT_EQ(b.m.display.mode.columns, 40);
  EXPECT_EQ(b.m.display.bios_mode, 0);
}

TEST(ExitSequence, RunsOnceInOrderAndPutsTheSystemDisplayBack) {
  Bench b;
  std::vector<std::string> order;
  std::vector<std::string> trace_lines;
  // The line arrives as a view, so it is copied into a string to outlast the callback.
  Trace trace([&](std::string_view line) {
    trace_lines.emplace_back(line);
    order.push_back("trace");
  });
  b.m.trace = &trace;
  b.m.on_exit_sequence = [&] {
    order.push_back("hook");
    EXPECT_EQ(b.m.display.mode.number, 13);  // the screen as the script left it
  };
  register_exit_step(b.m, [&] { order.push_back("first"); });
  register_exit_step(b.m, [&] {
    order.push_back("second");
    EXPECT_FALSE(b.m.sound.player.running);  // the player's stop was registered before
  });
  // Leaves a screen that differs from the system's 80-column text, so the sequence has something
  // to put back.
  set_screen_mode(b.m, 13);
  b.m.video.a000[0] = 1;

  run_exit_sequence(b.m, 0);
  // The second run must add nothing: the order below holds each entry once.
  run_exit_sequence(b.m, 0);

  EXPECT_EQ(order, (std::vector<std::string>{"hook", "trace", "first", "second"}));
  // Calling set_screen_mode directly wrote no trace line, so the end line is the only one.
  ASSERT_EQ(trace_lines.size(), 1u);
  EXPECT_EQ(trace_lines[0], R"({"tick":0,"end":"end_program"})");
  EXPECT_EQ(b.m.display.mode.number, 0);
  EXPECT_EQ(b.m.display.mode.columns, 80);
  EXPECT_EQ(b.m.display.bios_mode, 3);
  EXPECT_TRUE(text_screen_blank(b.m));
}

// The round trip through mode 2 keeps 80 columns, so the final screen already matches the system's
// display and its text must survive the end. Passing through mode 13 would have left 40 columns.
TEST(EndProgram, EndsWithCode0AndLeavesAMatchingScreenStanding) {
  Bench b(Build::cga);
  set_screen_mode(b.m, 2);
  set_screen_mode(b.m, 0);  // 80 columns again: the display the system had
  print_line(b.m, "still here");
  const auto cycles = b.host.now_cycles();
  try {
    end_program(b.m);
    // Reached only if nothing was thrown: end_program must leave by the exception that carries the
    // exit code.
    FAIL() << "end_program returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_code, 0);
  }
  EXPECT_TRUE(b.m.ended);
  EXPECT_EQ(row_text(b.m, 1).substr(0, 10), "still here");
  EXPECT_EQ(b.host.now_cycles(), cycles);  // nothing waited
  EXPECT_EQ(b.host.stdout_bytes(), "");
  EXPECT_EQ(b.host.keys_waited, 0);
}

}  // namespace
}  // namespace quib::machine::screen::test
