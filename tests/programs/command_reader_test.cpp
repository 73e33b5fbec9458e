// The console's line reader: numbers, strings, words, "_", comments and what it refuses.
#include "programs/console/command_reader.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace quib::programs {
namespace {

struct ReadCase {
  const char* line;
  const char* name;
  std::vector<Argument> args;
};

// A failing row shows its line.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ReadsCommands : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsCommands, IntoNameAndArguments) {
  const ReadCase& c = GetParam();
  const ReadLine read = read_command(c.line);
  const auto* command = std::get_if<Command>(&read);
  ASSERT_NE(command, nullptr) << c.line;
  EXPECT_EQ(command->name, c.name) << c.line;
  EXPECT_EQ(command->args, c.args) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadsCommands,
    testing::Values(
        ReadCase{"set_screen_mode 13", "set_screen_mode", {std::int64_t{13}}},
        ReadCase{"  plot_point\t-1  ", "plot_point", {std::int64_t{-1}}},
        ReadCase{"select_memory_segment 0xA000", "select_memory_segment", {std::int64_t{0xA000}}},
        ReadCase{"x -0x10 +7", "x", {std::int64_t{-16}, std::int64_t{7}}},
        ReadCase{
            "draw_circle 10.0 -0.25 1e-7 .5 3E2", "draw_circle", {10.0, -0.25, 1e-7, 0.5, 300.0}},
        // A hex integer with the digit e stays an integer.
        ReadCase{"x 0x1e", "x", {std::int64_t{30}}},
        ReadCase{"move_text_cursor _ 5", "move_text_cursor", {NotGiven{}, std::int64_t{5}}},
        ReadCase{R"(print_text "a \"b\" \\ \x41\xff")", "print_text", {Text{"a \"b\" \\ A\xff"}}},
        ReadCase{R"(print_line "" # the empty line)", "print_line", {Text{""}}},
        ReadCase{R"(print_text "# not a comment")", "print_text", {Text{"# not a comment"}}},
        ReadCase{"peek A000 0 16", "peek", {Word{"A000"}, std::int64_t{0}, std::int64_t{16}}},
        ReadCase{"trace on#comment", "trace", {Word{"on"}}},
        ReadCase{"end_program\r", "end_program", {}}),
    [](const auto& info) { return test::test_name_of(info.param.line); });

// Numbers beyond what the reader holds are infinite floats, which the operations refuse as an
// overflow; the most negative 64-bit integer is still an integer; a float too small is zero.
TEST(ReadsCommands, NumbersTooLargeToHoldOverflowAndTooSmallAreZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* word;
    Argument read;
  } cases[] = {
      {"99999999999999999999", kInf},
      {"-99999999999999999999", -kInf},
      {"18446744073709551616", kInf},  // 2^64
      {"9223372036854775808", kInf},   // 2^63
      {"0xFFFFFFFFFFFFFFFF", kInf},
      {"-0x10000000000000000", -kInf},
      {"-9223372036854775808", std::int64_t{INT64_MIN}},
      {"9223372036854775807", std::int64_t{INT64_MAX}},
      {"1e999", kInf},
      {"-1.5e400", -kInf},
      {"1e-999", 0.0},
      {"4e-320", 4e-320},  // a subnormal is kept
  };
  for (const auto& c : cases) {
    const ReadLine read = read_command(std::string("x ") + c.word);
    const auto* command = std::get_if<Command>(&read);
    ASSERT_NE(command, nullptr) << c.word;
    EXPECT_EQ(command->args, std::vector<Argument>{c.read}) << c.word;
  }
}

TEST(ReadsCommands, BlankAndCommentLinesAreSkipped) {
  for (const char* line : {"", "   \t", "# a comment", "   # indented comment"})
    EXPECT_TRUE(std::holds_alternative<Blank>(read_command(line))) << '"' << line << '"';
}

TEST(ReadsCommands, RefusesWhatItCannotRead) {
  for (const char* line : {
           R"(print_text "no end)",   // unterminated string
           R"(print_text "bad \q")",  // unknown escape
           R"(print_text "\x4")",     // one hex digit
           R"(print_text "a"b)",      // a string glued to a word
           R"(print_text a"b")",      // a quote inside a word
           R"("print_text")",         // a string where the name stands
           "plot_point 12x",          // starts like a number, is none
           "plot_point 1e",           // an exponent without digits
           "plot_point 0x",           // hex without digits
       })
    EXPECT_TRUE(std::holds_alternative<Unreadable>(read_command(line))) << line;
}

}  // namespace
}  // namespace quib::programs
