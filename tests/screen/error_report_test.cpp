// The run-time error report: its line, where it goes, and the key wait.
#include "machine/screen/error_report.h"

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "machine/graphics/picture_file.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/screen/display.h"
#include "machine/screen/text_output.h"
#include "machine/sound/player.h"
#include "screen_fixture.h"
#include "tests/support/temp_folder.h"

namespace quib::machine::screen::test {
namespace {

// The offset has leading zeros on purpose: the report prints both halves as four upper-case hex
// digits, so 0x00C4 must come out as 00C4 and not C4.
constexpr CallSite kSite{0x1A2B, 0x00C4};

TEST(ReportText, MessageModuleAndAddress) {
  struct Case {
    Build build;
    int number;
    const char* line;
  };
  // The build chooses the module name and the number chooses the message. Numbers 1, 8 and 255
  // stand for those without a message of their own, which share one text.
  const Case cases[] = {
      {Build::vga, 53, "File not found in module QUIB_FIN at address 1A2B:00C4"},
      {Build::cga, 5, "Illegal function call in module QUIBCGAH at address 1A2B:00C4"},
      {Build::vga, 75, "Path/File access error in module QUIB_FIN at address 1A2B:00C4"},
      {Build::vga, 1, "Unprintable error in module QUIB_FIN at address 1A2B:00C4"},
      {Build::vga, 8, "Unprintable error in module QUIB_FIN at address 1A2B:00C4"},
      {Build::vga, 255, "Unprintable error in module QUIB_FIN at address 1A2B:00C4"},
  };
  for (const Case& c : cases) {
    Bench b(c.build);
    EXPECT_EQ(report_text(b.m, c.number, kSite), c.line);
  }
}

TEST(ReportRunTimeError, OnTheScreenThenTheKeyWaitThenTheDisplayRestore) {
  Bench b;
  move_text_cursor(b.m, 3, 1);
  print_text(b.m, "before");
  bool player_stopped_at_key = false;
  std::string rows_at_key;
  // Runs while the report waits for its key, so it catches the player and the screen at that
  // moment instead of after the whole exit.
  b.host.on_key = [&] {
    player_stopped_at_key = !b.m.sound.player.running;
    rows_at_key = row_text(b.m, 4) + "|" + row_text(b.m, 5) + "|" + row_text(b.m, 6);
  };
  sound::play_tone(b.m, 440, 1.0F);  // still queued when the error comes
  report_run_time_error(b.m, RunTimeError(53), kSite);

  const std::string line = "File not found in module QUIB_FIN at address 1A2B:00C4";
  EXPECT_EQ(b.host.keys_waited, 1);
  EXPECT_TRUE(player_stopped_at_key);
  // The report starts at the cursor with a line end: one line, an empty line, the prompt.
  EXPECT_EQ(rows_at_key, padded(line, 80) + "|" + std::string(80, ' ') + "|" +
                             padded("Hit any key to return to system", 80));
  // The screen was 80-column text throughout, so the restore leaves it standing and the earlier
  // row can still be read.
  EXPECT_EQ(row_text(b.m, 3), padded("before", 80));
  EXPECT_EQ(b.host.report_lines(), std::vector<std::string>{line});
  EXPECT_EQ(b.host.stdout_bytes(), "");
  EXPECT_EQ(b.m.error_number, 53);
  EXPECT_TRUE(b.m.ended);
}

TEST(ReportRunTimeError, RedirectedOutputGetsTheReportAndNoKeyWait) {
  // The second argument redirects standard output. The report then goes there as bytes, with a
  // line end before and after it, and video memory must stay as it was.
  Bench b(Build::vga, true);
  const auto memory = b.m.video.b800;
  report_run_time_error(b.m, RunTimeError(53), kSite);
  EXPECT_EQ(b.host.stdout_bytes(),
            "\r\nFile not found in module QUIB_FIN at address 1A2B:00C4\r\n");
  EXPECT_EQ(b.host.keys_waited, 0);
  EXPECT_EQ(b.m.video.b800, memory);
  // The host is handed the report line in this case too, apart from the bytes on standard output.
  EXPECT_EQ(b.host.report_lines().size(), 1u);
}

TEST(ReportRunTimeError, RedirectedInputMeansNoKeyWait) {
  Bench b;
  b.host.stdin_is_redirected = true;
  report_run_time_error(b.m, RunTimeError(6), kSite);
  EXPECT_EQ(b.host.keys_waited, 0);
  // The opening line end moves the report from row 1 to row 2. Row 3 is empty because without a
  // key wait there is no prompt either.
  EXPECT_EQ(row_text(b.m, 2), padded("Overflow in module QUIB_FIN at address 1A2B:00C4", 80));
  EXPECT_EQ(row_text(b.m, 3), std::string(80, ' '));
}

TEST(ReportRunTimeError, TheConsoleScrollsTheWholeScreen) {
  Bench b;
  print_text(b.m, "top");
  move_text_cursor(b.m, 25, 1);
  print_text(b.m, "bottom");
  // Without the key wait no prompt is printed, so only the report's own two line ends scroll the
  // screen.
  b.host.stdin_is_redirected = true;
  report_run_time_error(b.m, RunTimeError(5), kSite);
  // Two line feeds on row 25: everything went up two rows, row 25 included.
  EXPECT_EQ(row_text(b.m, 1), std::string(80, ' '));
  // The first line feed lifts "bottom" from row 25 to 24 and the report is written on row 25. The
  // second lifts them to 23 and 24 and leaves row 25 empty. "top" is pushed off at row 1.
  EXPECT_EQ(row_text(b.m, 23), padded("bottom", 80));
  EXPECT_EQ(row_text(b.m, 24),
            padded("Illegal function call in module QUIB_FIN at address 1A2B:00C4", 80));
  EXPECT_EQ(row_text(b.m, 25), std::string(80, ' '));
}

TEST(ReportRunTimeError, AMissingPictureIsReportedOverTheGraphicsScreen) {
  // An empty folder as the host's directory makes the load fail with error 53, file not found.
  const quib::test::TempFolder empty;
  platform::HeadlessSettings settings;
  settings.directory = empty.path();
  KeyHost host(settings);
  Machine m(host, Build::vga);
  Operations ops(m);
  int lit_at_key = 0;
  int mode_at_key = 0;
  host.on_key = [&] {
    mode_at_key = m.display.mode.number;
    // Counts the pixels that are not colour 0. The mode switch cleared the screen and the picture
    // never loaded, so what is lit at the key wait is the report itself.
    for (int i = 0; i < 64000; ++i) lit_at_key += m.video.a000[static_cast<std::size_t>(i)] != 0;
  };
  const auto outcome = run_program(ops, [](Operations& o) {
    o.set_screen_mode(13);
    o.select_memory_segment(0xA000);
    o.load_memory_image("raw.raw", 0);
  });
  EXPECT_EQ(outcome, ProgramOutcome::error);
  ASSERT_EQ(host.report_lines().size(), 1u);
  // The address comes from a real call here, so only its form is checked, not its value.
  EXPECT_TRUE(std::regex_match(host.report_lines()[0],
                               std::regex("File not found in module QUIB_FIN at address "
                                          "[0-9A-F]{4}:[0-9A-F]{4}")))
      << host.report_lines()[0];
  EXPECT_EQ(mode_at_key, 13);
  EXPECT_GT(lit_at_key, 0);
  // Mode 13 does not match the system's display, so after the key the 80-column text screen is put
  // back.
  EXPECT_EQ(m.display.mode.number, 0);
  EXPECT_EQ(m.display.mode.columns, 80);
}

}  // namespace
}  // namespace quib::machine::screen::test
