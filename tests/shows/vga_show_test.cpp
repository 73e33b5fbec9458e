// A whole QUIB_FIN render, headless, from 12:00:00 with the project's own raw.raw, read back
// from its trace scene by scene.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "crash_screen_check.h"
#include "media/png_file.h"
#include "platform/tone_output.h"
#include "probe_check.h"
#include "show/vga/circle_loop.h"
#include "show/vga/greeting_table.h"
#include "show_run.h"
#include "tests/support/temp_folder.h"

namespace quib::test {
namespace {

using machine::Extended;
using machine::round_to_integer;
using machine::Single;
using machine::single;

// One render shared by the tests that need no settings of their own: the static is built on the
// first call and only read afterwards, so no test depends on another having run first.
const ShowRun& vga_run() {
  static const ShowRun run = run_show("vga");
  return run;
}

// The leading < drops the octave by one at each playing until it reaches 0, and t420 is taken
// modulo 256, as tempo 164.
const std::string kCascadeTune = "t420<a32c32g32c32a32c32g32";

TEST(VgaShow, EndsThroughEndProgramAfterTheCrashScreen) {
  const ShowRun& run = vga_run();
  ASSERT_TRUE(std::filesystem::exists(share_dir() / "raw.raw"))
      << "the pictures are drawn by the build";
  EXPECT_EQ(run.outcome, machine::ProgramOutcome::ended);
  // The end is a line with its own key, not a call, so it is searched for directly and not through
  // a TraceReader.
  const auto end = std::find_if(run.trace.begin(), run.trace.end(),
                                [](const json& line) { return line.contains("end"); });
  ASSERT_NE(end, run.trace.end());
  EXPECT_EQ((*end)["end"], "end_program");
  // A player's event may fall between the end_program call and the end line, so a line without an
  // op is accepted here too.
  EXPECT_TRUE(is_op(*(end - 1), "end_program") || !(end - 1)->contains("op"));
  EXPECT_TRUE(run.report_lines.empty());
}

TEST(VgaShow, OpeningCascadesInTheColoursOfTheStartStateAndProbesHalp) {
  const ShowRun& run = vga_run();
  TraceReader r(run.trace);
  r.next("set_screen_mode", json::array({13}));
  r.next("play_music", json::array({">>>"}));
  // Each is round(draw * 150) for the first twelve draws from the start state: the first draw,
  // about 0.7055, gives 105.8 and so 106.
  const int expected_colours[] = {106, 80, 87, 43, 45, 116, 2, 114, 122, 106, 7, 62};
  for (int row = 1; row <= 12; ++row) {
    // The previous pass put its first line on this row from column 2. Its columns 2 and 3 are
    // blank, so 36 blanks from column 4 wipe it. Its second line, one row down, is covered by the
    // first line of this pass.
    if (row > 1) {
      r.next("move_text_cursor", json::array({row - 1, 4}));
      r.next("print_line", json::array({std::string(36, ' ')}));
    }
    r.next("move_text_cursor", json::array({row, 2}));
    const Extended colour = r.next_random();
    EXPECT_EQ(r.first_arg("set_text_colour"), round_to_integer(colour * 150));
    EXPECT_EQ(round_to_integer(colour * 150), expected_colours[row - 1]) << "pass " << row;
    r.next("print_line", json::array({"   quib + zonko + pelmet + redediv"}));
    r.next("move_text_cursor", json::array({row + 1, 4}));
    r.next("print_line", json::array({"         -=   prestnz =- "}));
    r.next("play_music", json::array({kCascadeTune}));
  }
  r.next("play_music", json::array({">>cdefg"}));
  r.next("play_music", json::array({"<c<c"}));
  for (int i = 0; i < 22; ++i) r.next("print_line", json::array({""}));
  r.next("clear_screen", json::array());
  // No colour is set between the last cascade pass and the party line: both stay in 62.
  r.next("print_line", json::array({"HALP"}));
  const ProbeCounts probe = read_probe_run(r, ScanColour::random);
  // Four scans of nine rows make 36 tones.
  EXPECT_EQ(probe.row_tones, 36);
  EXPECT_EQ(probe.sweep_tones, 939);
  // Each sweep tone is round(draw * 30 + sweep) with sweep between 600 and 37, so the lowest
  // possible is 37 and the highest 600 + 30 = 630.
  EXPECT_GE(probe.lowest_sweep_hz, 37);
  EXPECT_LE(probe.highest_sweep_hz, 630);
  EXPECT_GT(probe.scan_circles, 4 * 20) << "HALP lights pixels in the probed corner";
  r.next("move_text_cursor", json::array({13, 13}));
  r.next("print_line", json::array({"TIDEPOOLS '13"}));
  r.next("play_music", json::array({"<<abfcga"}));
  const double clock = r.next("clock_seconds")["result"];
  // The time of day has moved on from 12:00:00 with the music played so far.
  EXPECT_GT(clock, 43200.0);
  EXPECT_LT(clock, 43260.0);
  // The value just read must be the very one that reseeds. Draws before this call come from the
  // start state, those after it depend on the clock.
  r.next("reseed_random", json::array({clock}));
  r.next("play_music", json::array({">a32b32g32b32a32d32"}));
  r.next("clear_screen", json::array());
  r.next("random_next");  // the first turn begins
}

TEST(VgaShow, TwentyFourTurnsGreetTheTableInOrderWithTheirDrawnCirclePasses) {
  const ShowRun& run = vga_run();
  const auto hellos = op_indices(run.trace, "print_text");
  const show::vga::GreetingTable table = show::vga::fill_greeting_table();
  int turn = 0;
  for (const std::size_t at : hellos) {
    // HELLO is printed once in a turn and so marks it; print_text also carries the slogan words
    // and the noise glyphs, which are passed over here.
    if (run.trace[at]["args"][0] != "HELLO ") continue;
    // Back to the turn's first random number: slogan column and row, greeting row and column,
    // colour.
    TraceReader r(run.trace, calls_before(run.trace, at, 7));
    // The seven calls are four draws, the cursor move, the colour's draw and set_text_colour.
    // Column and row are rounded to singles at once because the slogan needs them later, while the
    // greeting's position is computed straight from the extended draws.
    const Single column = single(r.next_random() * 30 + 1);
    const Single row = single(r.next_random() * 20 + 1);
    const Extended greeting_row = r.next_random();
    const Extended greeting_column = r.next_random();
    r.next("move_text_cursor", json::array({round_to_integer(greeting_row * 14 + 1),
                                            round_to_integer(greeting_column * 20 + 1)}));
    const Extended colour = r.next_random();
    r.next("set_text_colour", json::array({round_to_integer(colour * 255)}));
    r.next("print_text", json::array({"HELLO "}));
    r.next("print_line", json::array({table[turn]}));
    int colours_set = 1;
    // Both slogans of a turn use the same stored position but draw new colours for their three
    // words, so with the greeting's colour a turn sets 1 + 3 + 3 = 7.
    const auto slogan = [&] {
      r.next("move_text_cursor", json::array({round_to_integer(row), round_to_integer(column)}));
      for (const char* word : {" MAKe ", "IT", " STOP!! "}) {
        // The draw is read while the argument list is being built, before next looks for
        // set_text_colour, which is also their order in the trace.
        r.next("set_text_colour", json::array({round_to_integer(r.next_random() * 255)}));
        r.next("print_text", json::array({word}));
        ++colours_set;
      }
    };
    slogan();

    // The small addend keeps the step above zero even when the draw is 0; the largest step is
    // about 2.5.
    const Single step = single(r.next_random() * 2.5f + 0.0000001f);
    Single k = 0;
    // The test drives the show's own loop, so k and the number of passes come from the same
    // arithmetic as the show's and are not worked out a second time here.
    const std::int64_t passes = show::vga::circle_loop(k, step, [&] {
      const Extended x = r.next_random();
      const Extended y = r.next_random();
      r.next("set_first_point",
             json::array({as_traced(single(x * 640)), as_traced(single(y * 200))}));
      const Extended radius = r.next_random();
      const Extended circle_colour = r.next_random();
      r.next("draw_circle",
             json::array({as_traced(single(radius * 70)), round_to_integer(circle_colour * 255)}));
      for (int tone = 0; tone < 10; ++tone) {
        // k is widened before the multiplication, so the product is not rounded to a single before
        // the draw is added.
        const int hz = round_to_integer(37 * static_cast<Extended>(k) + r.next_random() * 200);
        r.next("play_tone", json::array({hz, as_traced(0.1f)}));
        // The bounds are 37 * k + draw * 200 at its extremes: k = 1 with a draw of 0 gives 37, and
        // k = 30 with a draw close to 1 gives 1310.
        EXPECT_GE(hz, 37);
        EXPECT_LE(hz, 1310);
      }
    });
    // Taking k from 1 to 30, the range the tone bounds allow, the largest step of about 2.5 still
    // gives 12 passes: the twelfth has k near 28.5 and a thirteenth would be near 31.
    EXPECT_GE(passes, 12);
    slogan();
    EXPECT_EQ(colours_set, 7);
    // The pieces are joined by a call of their own before the tune is played, so E- and P24 meet
    // without a space.
    r.next("join_strings", json::array({"T180 o2 P2 P8 L8 GGG L2 E-", "P24 P8 L8 FFF L2 D"}));
    r.next("play_music", json::array({"T180 o2 P2 P8 L8 GGG L2 E-P24 P8 L8 FFF L2 D"}));
    ++turn;
  }
  // Guards against the loop passing because no greeting was found at all.
  EXPECT_EQ(turn, 24);
}

TEST(VgaShow, FourNoisePhasesOf2000GlyphsWanderingUpOrDown) {
  const ShowRun& run = vga_run();
  int phases = 0;
  // Each phase plots a single point near its start, which makes plot_point its marker; reading
  // begins one call earlier, at set_first_point.
  for (const std::size_t at : op_indices(run.trace, "plot_point")) {
    TraceReader r(run.trace, calls_before(run.trace, at, 1));
    r.next("set_first_point", json::array({10, 10}));
    r.next("plot_point", json::array({1}));
    r.next("move_text_cursor", json::array({1, 1}));
    int ups = 0;
    for (int step = 0; step < 2000; ++step) {
      r.next("play_tone",
             json::array({round_to_integer(r.next_random() * 800 + 38), as_traced(0.1f)}));
      r.next("set_text_colour", json::array({round_to_integer(r.next_random() * 255)}));
      const double walk = r.next("random_with", json::array({100.0}))["result"];
      // A result of exactly 0.5 counts as 30, the code tallied as up.
      const int code = walk <= 0.5 ? 30 : 31;
      ups += code == 30;
      r.next("char_as_string", json::array({code}));
      r.next("print_text", json::array({std::string(1, char(code))}));
      r.next("char_as_string", json::array({1}));
      r.next("print_text", json::array({"\x01"}));
    }
    // Even odds give about 1000 ups in 2000 steps with a standard deviation of about 22, so these
    // limits lie nearly nine deviations out and only a lopsided choice would cross them.
    EXPECT_GT(ups, 800);
    EXPECT_LT(ups, 1200);
    // Looked at directly because the line after a phase may not be a call, and next would skip
    // such a line.
    const json& after = run.trace[r.position()];
    EXPECT_TRUE(is_op(after, "random_next") || is_op(after, "play_music") ||
                after.contains("entry") || after.contains("player") || after.contains("scene"))
        << after.dump();
    ++phases;
  }
  EXPECT_EQ(phases, 4);
}

TEST(VgaShow, InterludeBoxTauntAndSecondProbeRunThenTheFadeAndTheCrashScreen) {
  const ShowRun& run = vga_run();
  const auto taunt = find_op(run.trace, "print_line", 0, json::array({"UMADBRO?"}));
  ASSERT_TRUE(taunt.has_value());
  // Searched backwards from the taunt, so the nearest earlier >> is taken and not one from another
  // scene.
  const auto start = find_op_before(run.trace, "play_music", *taunt, json::array({">>"}));
  ASSERT_TRUE(start.has_value());
  TraceReader r(run.trace, *start);
  r.next("play_music", json::array({">>"}));
  for (int i = 0; i < 10; ++i) r.next("play_music", json::array({kCascadeTune}));
  r.next("set_first_point", json::array({60, 70}));
  r.next("set_second_point", json::array({580, 130}));
  r.next("draw_line", json::array({0, -1, 2}));
  r.next("move_text_cursor", json::array({1, 1}));
  r.next("set_text_colour", json::array({15}));
  r.next("print_line", json::array({"UMADBRO?"}));
  const ProbeCounts probe = read_probe_run(r, ScanColour::random);
  EXPECT_EQ(probe.row_tones, 36);
  EXPECT_EQ(probe.sweep_tones, 939);
  r.next("play_music", json::array({"<<<>c<g8g8g#g<g>b>c"}));

  r.next("select_memory_segment", json::array({40960}));
  r.next("set_screen_mode", json::array({13}));
  r.next("load_memory_image", json::array({"raw.raw", 0}));
  int tones = 0;
  for (int n = 0; n <= 255; ++n) {
    const int hz = round_to_integer(r.next_random() * n + 50 + n);
    r.next("play_tone", json::array({hz, as_traced(0.1f)}));
    // With n = 0 the draw is multiplied away, which leaves exactly 50. For other entries the tone
    // lies between 50 + n and 50 + 2n.
    if (n == 0) {
      EXPECT_EQ(hz, 50);
    }
    // Entry n becomes the pure red round(n / 4.2).
    r.next("set_palette_entry", json::array({n, std::lround(n / 4.2)}));
    ++tones;
  }
  for (int t = 1; t <= 1000; ++t) {
    const int hz = round_to_integer(r.next_random() * t + 50 + t);
    r.next("play_tone", json::array({hz, as_traced(0.1f)}));
    // At the last step the draw adds between 0 and 1000 to 1050, so 1050 is the floor.
    if (t == 1000) {
      EXPECT_GE(hz, 1050);
    }
    ++tones;
  }
  // 256 palette steps and 1000 steps after them.
  EXPECT_EQ(tones, 1256);

  // Handing over the same reader makes the crash screen follow directly on the last tone.
  read_crash_screen(r);
}

TEST(VgaShow, FadeValuesMatchTheTellingRows) {
  const ShowRun& run = vga_run();
  std::map<int, int> value_of;
  // A later setting of the same entry replaces an earlier one, so the map holds the palette as the
  // fade left it.
  for (const std::size_t at : op_indices(run.trace, "set_palette_entry"))
    value_of[run.trace[at]["args"][0]] = run.trace[at]["args"][1];
  // Several rows sit on either side of a rounding step of n / 4.2: 128 gives 30.48 and so 30, 129
  // gives 30.71 and so 31.
  const std::pair<int, int> rows[] = {{0, 0},    {2, 0},    {3, 1},    {7, 2},    {21, 5},  {24, 6},
                                      {128, 30}, {129, 31}, {250, 60}, {254, 60}, {255, 61}};
  // This must hold before the rows are read, because value_of[n] would insert 0 for a missing
  // entry and the rows that expect 0 would then pass.
  ASSERT_EQ(value_of.size(), 256u);
  for (const auto& [n, value] : rows) EXPECT_EQ(value_of[n], value) << "entry " << n;
}

TEST(VgaShow, TwoRendersFromTheSameClockAreIdentical) {
  const ShowRun& first = vga_run();
  const ShowRun again = run_show("vga");
  EXPECT_EQ(again.lines, first.lines);
  EXPECT_EQ(again.end_cycles, first.end_cycles);
  constexpr int kRateHz = 48000;
  const auto sound = platform::render_tone(first.speaker, first.end_cycles, kRateHz);
  // Also keeps the comparison below from passing on two empty results.
  EXPECT_GT(sound.size(), static_cast<std::size_t>(kRateHz) * 60) << "the show sounds for minutes";
  EXPECT_EQ(platform::render_tone(again.speaker, again.end_cycles, kRateHz), sound);
  ASSERT_EQ(first.final_screen.width, 720) << "the crash screen is text";
  EXPECT_EQ(media::encode_png(again.final_screen), media::encode_png(first.final_screen));
}

TEST(VgaShow, WithoutThePictureTheShowEndsAfterTheInterludeWithFileNotFound) {
  const test::TempFolder empty;
  RunSettings settings;
  // An empty folder as the show's directory means raw.raw cannot be found, so this test needs a
  // run of its own.
  settings.directory = empty.path();
  const ShowRun run = run_show("vga", settings);
  EXPECT_EQ(run.outcome, machine::ProgramOutcome::error);
  const auto load = find_op(run.trace, "load_memory_image");
  ASSERT_TRUE(load.has_value());
  // The search starts at the load, since the probe runs before it play tones of their own.
  EXPECT_FALSE(find_op(run.trace, "play_tone", *load).has_value())
      << "no fade tone after the failed load";
  const auto error = std::find_if(run.trace.begin() + *load, run.trace.end(),
                                  [](const json& line) { return line.contains("error"); });
  ASSERT_NE(error, run.trace.end());
  EXPECT_EQ((*error)["error"], 53);
  // Lines without an end key yield the empty default here, so they simply fail to match.
  EXPECT_TRUE(std::any_of(run.trace.begin(), run.trace.end(),
                          [](const json& line) { return line.value("end", "") == "error"; }));
  ASSERT_FALSE(run.report_lines.empty());
  EXPECT_NE(run.report_lines.front().find("File not found"), std::string::npos)
      << run.report_lines.front();
}

}  // namespace
}  // namespace quib::test
