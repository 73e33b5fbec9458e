// quib-machine end to end: format 4 lines for results, run-time errors and bad lines; the
// console going on after an error and ending at end_program; the CGA build; trace events.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.h"
#include "show/common/crash_screen.h"

namespace quib::test {
namespace {

// Ordered, so that a line's keys are compared in the order the console wrote them.
using json = nlohmann::ordered_json;

// Runs the console on `script` and parses each output line, so a line that is not valid JSON
// throws and fails the calling test. The exit code is checked here as well: a script with failing
// commands must still end with 0.
std::vector<json> console_json(const std::string& script,
                               const std::vector<std::string>& options = {}) {
  std::vector<std::string> args{"--json"};
  args.insert(args.end(), options.begin(), options.end());
  const auto run = run_tool("quib-machine", args, script);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a vector.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<json> lines;
  for (const auto& line : split_lines(run.out)) lines.push_back(json::parse(line));
  return lines;
}

// The output line of input line `number`.
json line_of(const std::vector<json>& lines, int number) {
  // Trace events carry no "line" key, and a const json must not be indexed by a missing key, so
  // contains() has to come first.
  for (const auto& line : lines)
    if (line.contains("line") && line["line"] == number) return line;
  // This becomes a null json: its ["result"] is null again and its contains() is false, so a
  // missing line fails the caller's comparison instead of ending the program.
  return nullptr;
}

TEST(Console, ReportsResultsErrorsAndBadLinesAndGoesOnAfterErrors) {
  const std::string script =
      "set_screen_mode 13\n"            // 1
      "set_screen_mode 14\n"            // 2: error 5
      "plot_point 40000\n"              // 3: error 6, integer out of range
      "set_first_point 10 10\n"         // 4
      "plot_point 7\n"                  // 5
      "read_pixel 10.4 9.6\n"           // 6: float form, rounds to (10, 10)
      "pixels\n"                        // 7
      "\n"                              // 8: skipped
      "# a comment\n"                   // 9: skipped
      "frobnicate 1\n"                  // 10: bad
      "plot_point \"x\"\n"              // 11: bad
      "char_as_string 233\n"            // 12
      "char_as_string 256\n"            // 13: error 5
      "plot_point 1e9\n"                // 14: error 6, round_to_integer of a float
      "join_strings \"a\" \"\\x41\"\n"  // 15
      "random_next\n"                   // 16
      "random_with 0\n"                 // 17
      "set_palette_entry 1 0x3F\n"      // 18
      "palette 1\n"                     // 19
      "state\n"                         // 20
      "end_program\n"                   // 21: ends the console
      "set_screen_mode 0\n";            // 22: never runs
  const auto lines = console_json(script);
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0], (json{{"line", 1}, {"op", "set_screen_mode"}}));
  EXPECT_EQ(lines[0].dump(), R"({"line":1,"op":"set_screen_mode"})");
  EXPECT_EQ(lines[1].dump(),
            R"({"line":2,"op":"set_screen_mode","error":5,"message":"Illegal function call"})");
  EXPECT_EQ(lines[2].dump(), R"({"line":3,"op":"plot_point","error":6,"message":"Overflow"})");
  EXPECT_EQ(line_of(lines, 6)["result"], 7);
  EXPECT_EQ(line_of(lines, 7)["result"], json::parse("[[10,10,7]]"));
  EXPECT_TRUE(line_of(lines, 10).contains("bad"));
  EXPECT_TRUE(line_of(lines, 11).contains("bad"));
  EXPECT_EQ(line_of(lines, 12)["result"], "\u00e9");
  EXPECT_EQ(line_of(lines, 13)["error"], 5);
  EXPECT_EQ(line_of(lines, 14)["error"], 6);
  EXPECT_EQ(line_of(lines, 15)["result"], "aA");
  EXPECT_EQ(line_of(lines, 16)["result"], 0.7055475115776062);
  EXPECT_EQ(line_of(lines, 17)["result"], 0.7055475115776062);
  // 0x3F is 63 and comes back as the first of the three components, so the lowest byte of the
  // value is the first component.
  EXPECT_EQ(line_of(lines, 19)["result"], json::parse("[63,0,0]"));
  const json state = line_of(lines, 20)["result"];
  EXPECT_EQ(state["mode"], 13);
  EXPECT_EQ(state["columns"], 40);
  EXPECT_EQ(state["last_point"], json::parse("[10,10]"));
  EXPECT_EQ(state["seed"], 0xB49EC3);
  EXPECT_EQ(lines.back(), (json{{"line", 21}, {"op", "end_program"}}));
}

TEST(Console, CrashScreenLeavesTheCursorOnRowTen) {
  // Adds no escapes, so the text must hold no quote or backslash: the console reads escapes such
  // as \x41 inside strings.
  const auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  const std::string script =
      "set_screen_mode 13\nset_screen_mode 0\nclear_screen\n"
      "set_text_colour 20\nprint_line " +
      quoted(show::kCrashBorder) + "\nset_text_colour 4\nprint_line " +
      quoted(show::kCrashFirstMessage) + "\nprint_line " + quoted(show::kCrashSecondMessage) +
      "\nset_text_colour 20\nprint_line " + quoted(show::kCrashBorder) +
      "\nprint_line \"\"\nstate\ntext\nattrs\n";
  const auto lines = console_json(script);
  // The script's 14 commands each give one line, which puts state at index 11, text at 12 and
  // attrs at 13.
  ASSERT_EQ(lines.size(), 14u);
  const json state = lines[11]["result"];
  // Four lines of 76 characters wrap at 40 columns into two rows each, rows 1 to 8; the empty line
  // takes row 9, so the cursor stands on row 10.
  EXPECT_EQ(state["cursor"], json::parse("[10,1]"));
  EXPECT_EQ(state["columns"], 40);
  const json text = lines[12]["result"];
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0], std::string(show::kCrashBorder).substr(0, 40));
  EXPECT_EQ(text[3], std::string(show::kCrashFirstMessage).substr(40) + "    ");
  const json attrs = lines[13]["result"];
  ASSERT_EQ(attrs.size(), 25u);
  // Each cell is two hex digits. Colour 20 is 16 + 4, and the 16 turns into the attribute's blink
  // bit, 80h, giving 84h; colour 4 gives 04h.
  EXPECT_EQ(attrs[0].get<std::string>().substr(0, 4), "8484");
  EXPECT_EQ(attrs[2].get<std::string>().substr(0, 4), "0404");
}

TEST(Console, TextInAGraphicsModeIsError5) {
  const auto lines = console_json("set_screen_mode 13\ntext\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].dump(),
            R"({"line":2,"op":"text","error":5,"message":"Illegal function call"})");
}

TEST(Console, TheCgaBuildRefusesMode13AndNamesQuibcgah) {
  const auto lines =
      console_json("set_screen_mode 13\nset_screen_mode 2\nstate\n", {"--build", "cga"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].dump(),
            R"({"line":1,"op":"set_screen_mode","error":5,"message":"Illegal function call"})");
  // The refused mode does not end the script: mode 2 is accepted after it and is the mode that
  // state reports.
  EXPECT_EQ(lines[2]["result"]["mode"], 2);
  // The output for people shows the error report's line.
  const auto plain = run_tool("quib-machine", {"--build", "cga"}, "set_screen_mode 13\n");
  EXPECT_NE(plain.out.find("Illegal function call in module QUIBCGAH at address 0000:0001"),
            std::string::npos)
      << plain.out;
}

TEST(Console, TraceEventsStandBetweenTheCommandLines) {
  const auto lines =
      console_json("trace on\nplay_tone 440 1\nadvance 40\ntrace off\nplay_tone 440 1\n");
  // Each output line is reduced to a short label, so the test compares only the order of command
  // lines and events, not the events' other fields.
  std::vector<std::string> kinds;
  for (const auto& line : lines) {
    if (line.contains("line"))
      kinds.push_back("line " + std::to_string(line["line"].get<int>()));
    else if (line.contains("player"))
      kinds.push_back("player " + line["player"].get<std::string>());
    else if (line.contains("entry"))
      kinds.push_back("entry");
  }
  const std::vector<std::string> expected = {"line 1",      "player start", "line 2", "entry",
                                             "player stop", "line 3",       "line 4", "line 5"};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(line_of(lines, 3)["result"], 40);
}

TEST(Console, AWaitThatCanNeverEndIsABadLine) {
  // The failed tune leaves its notes queued without starting the player.
  const auto lines = console_json("play_music \"CDE,\"\nplay_tone 440 1\nstate\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["error"], 5);
  EXPECT_EQ(lines[1].dump(), R"({"line":2,"bad":"waits forever"})");
  EXPECT_EQ(lines[2]["result"]["running"], false);
}

// An integer beyond 64 bits or a float beyond the double's range is error 6 wherever it is
// given, the integer and the float parameters alike; a float too small to hold reads as 0.
TEST(Console, NumbersTooLargeToHoldAreOverflow) {
  const auto lines = console_json(
      "plot_point 99999999999999999999\n"             // 1
      "set_palette_entry 1 0xFFFFFFFFFFFFFFFF\n"      // 2
      "select_memory_segment -9223372036854775808\n"  // 3
      "reseed_random 1e999\n"                         // 4
      "random_with -1e999\n"                          // 5
      "reseed_random -99999999999999999999\n"         // 6
      "random_next\n"                                 // 7
      "random_with 1e-999\n");                        // 8: 0, the last number again
  ASSERT_EQ(lines.size(), 8u);
  for (int number = 1; number <= 6; ++number)
    EXPECT_EQ(line_of(lines, number)["error"], 6) << lines[number - 1].dump();
  EXPECT_EQ(line_of(lines, 8)["result"], line_of(lines, 7)["result"]);
}

TEST(Console, ReadsItsInputFromANamedFile) {
  TempFolder folder;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(folder / "commands.txt") << "random_next\n";
  const auto run = run_tool("quib-machine", {"--json", (folder / "commands.txt").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "{\"line\":1,\"op\":\"random_next\",\"result\":0.7055475115776062}\n");
}

}  // namespace
}  // namespace quib::test
