// A whole QUIBCGAH render, headless, from 12:00:00 with the project's own snor, read back from
// its trace and from the video memory at the moments that tell.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "crash_screen_check.h"
#include "machine/screen/font.h"
#include "probe_check.h"
#include "show/common/counted_loop.h"
#include "show/common/crash_screen.h"
#include "show_run.h"
#include "tests/support/temp_folder.h"

namespace quib::test {
namespace {

using machine::Extended;
using machine::round_to_integer;
using machine::Single;
using machine::single;

// Expected once in each of the ten title steps of the opening, and ten times in a row in the
// finale.
const std::string kCascadeTune = "t420<a32c32g32c32a32c32g32";
using Mode2Memory = std::array<std::uint8_t, 16384>;

// What the run saw of the screen: at the start and the end of each noise phase, and just after
// the picture was loaded.
struct CgaRun {
  ShowRun run;
  // One entry for each phase, in the same order as noise_end, so that equal indices belong to the
  // same phase.
  std::vector<Mode2Memory> noise_start;
  std::vector<Mode2Memory> noise_end;
  Mode2Memory after_load{};
  machine::screen::TextCursor cursor_at_exit;
  int columns_at_exit = 0;
  std::string text_at_exit;  // the characters of rows 1 to 6, 80 a row
};

// Copies both banks of mode 2, because the run goes on changing the machine's memory after the
// snapshot.
Mode2Memory mode2_memory(const machine::Machine& m) {
  Mode2Memory copy{};
  std::copy_n(m.video.b800.begin(), copy.size(), copy.begin());
  return copy;
}

std::string text_rows(const machine::Machine& m, int rows) {
  std::string text;
  // Cells are two bytes, character first, so even offsets give the text. The count of 80 a row
  // holds only for 80-column text.
  for (int cell = 0; cell < rows * 80; ++cell) text.push_back(char(m.video.b800[cell * 2]));
  return text;
}

const CgaRun& cga_run() {
  // The render runs once, on first use, and the tests that read it share this constant result. A
  // test that needs other settings has to call run_show itself.
  static const CgaRun seen = [] {
    CgaRun s;
    int xs = 0;
    bool phase_ended = false;
    bool loaded = false;
    bool after_marker = false;
    RunSettings settings;
    settings.watch = [&](const json& line, machine::Machine& m) {
      // Lines without an op return before the flags are touched, so a pending snapshot waits for
      // the next real call.
      if (!line.contains("op")) return true;
      // The end of a phase and the loaded picture are captured at the op line after the one that
      // raised the flag. These checks therefore come before the flags are updated for the current
      // line; the other way round, the snapshot would be taken at the call's own line.
      if (phase_ended) s.noise_end.push_back(mode2_memory(m));
      phase_ended = false;
      if (loaded) s.after_load = mode2_memory(m);
      loaded = false;
      // A phase starts with its marker pixel, then the cursor to row 1, column 1.
      if (after_marker && is_op(line, "move_text_cursor")) s.noise_start.push_back(mode2_memory(m));
      // True only for the op directly after plot_point, so other cursor moves in the show don't
      // count as the start of a phase.
      after_marker = is_op(line, "plot_point");
      // The counter advances only for a printed "X", because the conditions before it cut the
      // evaluation short. The 2000th ends the phase, and the count starts again for the next one.
      if (is_op(line, "print_text") && line["args"][0] == "X" && ++xs == 2000) {
        xs = 0;
        phase_ended = true;
      }
      loaded = is_op(line, "load_memory_image");
      return true;
    };
    settings.at_exit = [&](machine::Machine& m) {
      s.cursor_at_exit = m.display.cursor;
      s.columns_at_exit = m.display.mode.columns;
      s.text_at_exit = text_rows(m, 6);
    };
    s.run = run_show("cga", settings);
    return s;
  }();
  return seen;
}

// A byte holds eight pixels. For example, (16, 9) is on an odd row and gives 8192 + 4 * 80 + 2 =
// 8514.
std::size_t mode2_byte(int x, int y) { return (y % 2) * 8192 + (y / 2) * 80 + x / 8; }

TEST(CgaShow, OpeningSlidesTheTitleRightAndProbesTheCry) {
  const ShowRun& run = cga_run().run;
  TraceReader r(run.trace);
  r.next("set_screen_mode", json::array({2}));
  r.next("play_music", json::array({">>>"}));
  // Each step starts two columns further right. The title's three leading blanks overwrite the two
  // characters of the previous step that would otherwise stay visible on the left.
  for (int c = 1; c <= 10; ++c) {
    r.next("play_music", json::array({kCascadeTune}));
    r.next("move_text_cursor", json::array({10, 2 * c}));
    r.next("print_line", json::array({"   quib + zonko + pelmet + alcohols"}));
    r.next("move_text_cursor", json::array({12, 2 * c + 3}));
    r.next("print_line", json::array({"     -=   prestnz =- "}));
  }
  r.next("play_music", json::array({">>cdefg"}));
  r.next("play_music", json::array({"<c<c"}));
  for (int i = 0; i < 22; ++i) r.next("print_line", json::array({""}));
  r.next("clear_screen", json::array());
  r.next("print_line", json::array({"MAK IT STP PLZ"}));
  const ProbeCounts probe = read_probe_run(r, ScanColour::probed);
  EXPECT_EQ(probe.row_tones, 36);
  EXPECT_EQ(probe.sweep_tones, 939);
  EXPECT_GT(probe.scan_circles, 4 * 40);
  r.next("move_text_cursor", json::array({13, 30}));
  r.next("print_line", json::array({" R U READY CUNTZOR'S ? "}));
  r.next("play_music", json::array({"<<abfcga"}));
  // The clock's value is taken from the trace, so the test only requires that the random numbers
  // are reseeded with exactly what the clock returned.
  const double clock = r.next("clock_seconds")["result"];
  r.next("reseed_random", json::array({clock}));
  r.next("play_music", json::array({">a32b32g32b32a32d32"}));
  r.next("clear_screen", json::array());
}

TEST(CgaShow, TwelveTurnsSayHelloAndDrawTheirStepsCirclesInTheForeground) {
  const ShowRun& run = cga_run().run;
  int turns = 0;
  for (const std::size_t at : op_indices(run.trace, "print_line")) {
    if (run.trace[at]["args"][0] != "HELLO") continue;
    // The five calls before "HELLO" are the four random numbers and the cursor move, so the reader
    // begins at the start of the turn.
    TraceReader r(run.trace, calls_before(run.trace, at, 5));
    // The numbers must be read in the order the show draws them, the slogan's column before its
    // row. These two are rounded to single and serve both slogans of the turn; the greeting's two
    // go into the integer rounding in extended precision.
    const Single column = single(r.next_random() * 30 + 1);
    const Single row = single(r.next_random() * 20 + 1);
    const Extended greeting_row = r.next_random();
    const Extended greeting_column = r.next_random();
    r.next("move_text_cursor", json::array({round_to_integer(greeting_row * 14 + 1),
                                            round_to_integer(greeting_column * 20 + 1)}));
    r.next("print_line", json::array({"HELLO"}));
    const auto slogan = [&] {
      r.next("move_text_cursor", json::array({round_to_integer(row), round_to_integer(column)}));
      r.next("print_text", json::array({" MAKe "}));
      r.next("print_text", json::array({"IT"}));
      r.next("print_text", json::array({" STOP!! "}));
    };
    slogan();
    // Steps lie between 0.2 and 3.2. The counter covers 29, so the largest steps give 10 passes
    // (29 / 3.2 is just over 9) and the smallest about 145, which are the limits checked below.
    const Single step = single(r.next_random() * 3 + 0.2f);
    Single k = 0;
    // Runs the loop rule with the step worked out from the trace, so the number of passes and each
    // k, rounding included, follow from the random number. One pass too many or too few would put
    // the reader out of step with the trace.
    const std::int64_t passes = show::counted_loop(k, 1, 30, step, [&] {
      const Extended x = r.next_random();
      const Extended y = r.next_random();
      r.next("set_first_point",
             json::array({as_traced(single(x * 640)), as_traced(single(y * 200))}));
      // The random number is read while the arguments are being evaluated, before next looks for
      // the circle; that is the order in which the trace has them.
      r.next("draw_circle", json::array({as_traced(single(r.next_random() * 70)), -1}));
      for (int tone = 0; tone < 10; ++tone) {
        // The pitch rises with k: between 37 and 237 on the first pass, and about 1100 to 1300
        // close to k = 30.
        const int hz = round_to_integer(37 * static_cast<Extended>(k) + r.next_random() * 200);
        r.next("play_tone", json::array({hz, as_traced(0.1f)}));
      }
    });
    EXPECT_GE(passes, 10);
    EXPECT_LE(passes, 145);
    // The slogan comes a second time at the same row and column, with no new random numbers drawn
    // for it.
    slogan();
    r.next("join_strings");
    r.next("play_music", json::array({"T180 o2 P2 P8 L8 GGG L2 E-P24 P8 L8 FFF L2 D"}));
    ++turns;
  }
  EXPECT_EQ(turns, 12);
}

TEST(CgaShow, EachNoisePhaseFillsTheTextWindowWithXAndLeavesRow25Alone) {
  const CgaRun& seen = cga_run();
  const auto plots = op_indices(seen.run.trace, "plot_point");
  // There is one marker pixel for each phase, and the show plots no other points.
  ASSERT_EQ(plots.size(), 3u);
  for (const std::size_t at : plots) {
    TraceReader r(seen.run.trace, calls_before(seen.run.trace, at, 1));
    r.next("set_first_point", json::array({10, 10}));
    r.next("plot_point", json::array({1}));
    r.next("move_text_cursor", json::array({1, 1}));
    // 1920 characters fill rows 1 to 24 and the other 80 scroll the window once and refill row 24,
    // so the phase ends with X in every cell.
    for (int step = 0; step < 2000; ++step) {
      r.next("play_tone",
             json::array({round_to_integer(r.next_random() * 800 + 38), as_traced(0.1f)}));
      r.next("print_text", json::array({"X"}));
    }
  }
  // These must stop the test on a mismatch, because the loop below indexes both lists by phase.
  ASSERT_EQ(seen.noise_start.size(), 3u);
  ASSERT_EQ(seen.noise_end.size(), 3u);
  const auto& x_glyph = machine::screen::kFont8x8['X'];
  for (int phase = 0; phase < 3; ++phase) {
    const Mode2Memory& end = seen.noise_end[phase];
    int cells_with_x = 0;
    for (int row = 1; row <= 24; ++row)
      for (int column = 1; column <= 80; ++column) {
        // A cell counts only if all eight of its pixel rows match the glyph.
        bool is_x = true;
        for (int line = 0; line < 8; ++line)
          is_x &= end[mode2_byte((column - 1) * 8, (row - 1) * 8 + line)] == x_glyph[line];
        cells_with_x += is_x;
      }
    EXPECT_EQ(cells_with_x, 24 * 80) << "phase " << phase + 1;
    // Pixel rows 192 to 199 are text row 25. They are compared with the snapshot from the start of
    // the phase rather than with blank, as earlier drawing may have left something there.
    for (int y = 192; y < 200; ++y)
      for (int x = 0; x < 640; x += 8)
        ASSERT_EQ(end[mode2_byte(x, y)], seen.noise_start[phase][mode2_byte(x, y)])
            << "row 25 changed at x " << x << ", y " << y << " in phase " << phase + 1;
  }
}

TEST(CgaShow, FinaleLoadsSnorAtElevenThenRisingTonesAndTheStandingCrashScreen) {
  const CgaRun& seen = cga_run();
  const ShowRun& run = seen.run;
  const auto taunt = find_op(run.trace, "print_line", 0, json::array({"U MAD YET HUH? "}));
  ASSERT_TRUE(taunt.has_value());
  // The taunt marks the finale; searching back from it gives the nearest ">>" tune before it,
  // where the reader starts.
  TraceReader r(run.trace, *find_op_before(run.trace, "play_music", *taunt, json::array({">>"})));
  r.next("play_music", json::array({">>"}));
  for (int i = 0; i < 10; ++i) r.next("play_music", json::array({kCascadeTune}));
  r.next("set_first_point", json::array({60, 70}));
  r.next("set_second_point", json::array({580, 130}));
  r.next("draw_line", json::array({0, -1, 2}));
  r.next("move_text_cursor", json::array({1, 1}));
  r.next("print_line", json::array({"U MAD YET HUH? "}));
  read_probe_run(r, ScanColour::probed);
  // 47104 is 0xB800, the segment of the video memory that mode 2 displays.
  r.next("select_memory_segment", json::array({47104}));
  r.next("load_memory_image", json::array({"snor", 11}));
  r.next("play_music", json::array({"<<<>c<g8g8g#g<g>b>c"}));
  // The random part grows with t, so both the pitch and its spread rise: 51 to 52 at t = 1, and
  // 2050 to 4050 at t = 2000.
  for (int t = 1; t <= 2000; ++t) {
    const int hz = round_to_integer(r.next_random() * t + 50 + t);
    EXPECT_GE(hz, 50 + t);
    EXPECT_LE(hz, 50 + 2 * t);
    r.next("play_tone", json::array({hz, as_traced(0.1f)}));
  }
  read_crash_screen(r);

  // The picture's data stands in video memory from byte 11 on.
  std::ifstream file(share_dir() / "snor", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_GT(bytes.size(), 7u);
  // The picture starts at byte 7 of the file, after the header, and that byte stands at offset 11
  // in memory. The snapshot was taken at the op after the load, before the crash screen replaced
  // the picture.
  EXPECT_TRUE(std::equal(bytes.begin() + 7, bytes.end(), seen.after_load.begin() + 11));

  // The crash screen in 80 columns: rows 1 to 4, the cursor on row 6, and no mode set at the
  // end, so it is still there after the program has returned.
  const auto row = [&](const std::string& text, int n) { return text.substr((n - 1) * 80, 80); };
  // Four blanks bring the border to the full 80 columns of a row.
  const std::string border = std::string(show::kCrashBorder) + "    ";
  EXPECT_EQ(seen.columns_at_exit, 80);
  // Five line ends from row 1 lead here: border, two messages, border and an empty line.
  EXPECT_EQ(seen.cursor_at_exit.row, 6);
  EXPECT_EQ(row(seen.text_at_exit, 1), border);
  EXPECT_EQ(row(seen.text_at_exit, 2), std::string(show::kCrashFirstMessage) + "    ");
  EXPECT_EQ(row(seen.text_at_exit, 3), std::string(show::kCrashSecondMessage) + "    ");
  EXPECT_EQ(row(seen.text_at_exit, 4), border);
  EXPECT_EQ(row(seen.text_at_exit, 5), std::string(80, ' '));
  // Checked on the machine after run_show has returned, unlike the values above, which were taken
  // at the exit.
  EXPECT_EQ(run.machine->display.mode.number, 0);
  EXPECT_EQ(run.machine->display.mode.columns, 80);
  EXPECT_EQ(row(text_rows(*run.machine, 1), 1), border);
}

TEST(CgaShow, NoTextColourIsSetInGraphicsMode) {
  const ShowRun& run = cga_run().run;
  const auto text_mode = find_op(run.trace, "set_screen_mode", 1, json::array({0}));
  ASSERT_TRUE(text_mode.has_value());
  // Finds the first colour call of the whole trace; if that one comes after the switch to text
  // mode, so do the rest. In mode 2 the call would raise an error.
  const auto colour = find_op(run.trace, "set_text_colour");
  ASSERT_TRUE(colour.has_value());
  EXPECT_GT(*colour, *text_mode);
}

TEST(CgaShow, WithoutSnorTheReportNamesTheModule) {
  // The run's directory holds no files, so the load of snor has to fail.
  const test::TempFolder empty;
  RunSettings settings;
  settings.directory = empty.path();
  const ShowRun run = run_show("cga", settings);
  EXPECT_EQ(run.outcome, machine::ProgramOutcome::error);
  ASSERT_FALSE(run.report_lines.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the address open.
  EXPECT_EQ(run.report_lines.front().rfind("File not found in module QUIBCGAH at address ", 0), 0u)
      << run.report_lines.front();
  const auto load = find_op(run.trace, "load_memory_image");
  ASSERT_TRUE(load.has_value());
  EXPECT_FALSE(find_op(run.trace, "play_music", *load).has_value())
      << "the finale's tune never starts";
}

}  // namespace
}  // namespace quib::test
