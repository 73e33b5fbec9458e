// The VGA show's frame end to end: the crash screen as the exit sequence finds it, and the
// system's display put back after it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "machine/operations.h"
#include "machine/program.h"
#include "platform/headless/headless_host.h"
#include "screen_fixture.h"
#include "show/vga/quib_fin.h"

namespace quib::machine::screen::test {
namespace {

// This line and the two below are 76 characters long. At 40 columns each wraps into a full row and
// one of 36 characters.
const std::string kBorder =
    "  +------------------------------------------------------------------------+";
const std::string kFirstMessage =
    "  |  SOFTWAREZ FAILUR.  PRESS SPACER BAR TO CONTUNE.  BEER PENILTY APPLIES |";
const std::string kSecondMessage =
    "  |             GURU MEDITATION ERROR  #01KA8AB0A.7B19AEGG                 |";

// A copy of the first ten rows, taken by the exit hook because the exit sequence clears the screen
// afterwards. Rows and columns count from 0 here but from 1 on the machine.
struct AtExit {
  bool seen = false;
  int columns = 0;
  TextCursor cursor;
  std::string rows[10];
  std::uint8_t attributes[10][40] = {};
};

TEST(QuibFinFrame, TheCrashScreenWrapsAt40ColumnsAndIsClearedAtTheEnd) {
  platform::HeadlessSettings settings;
  settings.directory = std::filesystem::path(QUIB_BINARY_DIR) / "share";
  // An hour is 360000 hundredths of a second, so the show starts at 12:00:00.
  settings.start_time = {12 * 360000};
  platform::HeadlessHost host(settings);
  Machine m(host, Build::vga);
  AtExit at_exit;
  m.on_exit_sequence = [&] {
    at_exit.seen = true;
    at_exit.columns = m.display.mode.columns;
    at_exit.cursor = m.display.cursor;
    for (int row = 1; row <= 10; ++row) {
      at_exit.rows[row - 1] = row_text(m, row);
      for (int column = 1; column <= 40; ++column)
        at_exit.attributes[row - 1][column - 1] = attribute_at(m, row, column);
    }
  };
  Operations ops(m);
  // If the show ends in an error, its report line is added to the failure message; the list is
  // empty when there was no report.
  ASSERT_EQ(run_program(ops, show::run_quib_fin), ProgramOutcome::ended)
      << (host.report_lines().empty() ? "" : host.report_lines()[0]);

  ASSERT_TRUE(at_exit.seen);
  EXPECT_EQ(at_exit.columns, 40);
  const std::string* lines[] = {&kBorder, &kFirstMessage, &kSecondMessage, &kBorder};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The split below relies on this length: 40 + 36 = 76.
    ASSERT_EQ(lines[i]->size(), 76u);
    // Line i fills rows 2i and 2i + 1 of the copy: the first message, i = 1, is on screen rows 3
    // and 4.
    EXPECT_EQ(at_exit.rows[2 * i], lines[i]->substr(0, 40));
    EXPECT_EQ(at_exit.rows[2 * i + 1], padded(lines[i]->substr(40), 40));
    // 04h is red on black; the borders add the blink bit, 80h, which gives 84h.
    const std::uint8_t attribute = (i == 0 || i == 3) ? 0x84 : 0x04;
    for (int column = 0; column < 40; ++column)
      EXPECT_EQ(at_exit.attributes[2 * i][column], attribute);
    // Only the 36 cells that the rest of the line wrote are checked for its colour.
    for (int column = 0; column < 36; ++column)
      EXPECT_EQ(at_exit.attributes[2 * i + 1][column], attribute);
  }
  EXPECT_EQ(at_exit.rows[8], std::string(40, ' '));
  EXPECT_EQ(at_exit.rows[9], std::string(40, ' '));
  // The four wrapped lines take rows 1 to 8 and row 9 is empty, which leaves the cursor at the
  // start of row 10.
  EXPECT_EQ(at_exit.cursor.row, 10);
  EXPECT_EQ(at_exit.cursor.column, 1);

  EXPECT_EQ(m.display.mode.columns, 80);
  EXPECT_EQ(m.display.mode.rows, 25);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(row_text(m, row), std::string(80, ' ')) << row;
    EXPECT_EQ(attribute_at(m, row, 1), 0x07);
  }
  EXPECT_TRUE(host.report_lines().empty());
}

}  // namespace
}  // namespace quib::machine::screen::test
