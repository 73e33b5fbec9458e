/*
 * Splits one line into a command name and typed arguments, in a single pass from left to right.
 * read_command finds where each piece starts: a quote hands the position to read_string, which
 * moves it past the closing quote, and other text is cut out as a token that read_token types,
 * with read_integer and read_float for the numbers. The first piece that cannot be read ends the
 * pass with an Unreadable, so no partly read command gets out.
 */
#include "programs/console/command_reader.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace quib::programs {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted string from just after its opening quote; `pos` ends after the closing quote.
std::variant<Text, Unreadable> read_string(std::string_view line, std::size_t& pos) {
  Text text;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == '"') return text;
    if (c != '\\') {
      text.bytes += c;
      continue;
    }
    // A backslash at the very end of the line has nothing to escape, so the string counts as
    // unclosed.
    if (pos >= line.size()) break;
    const char escape = line[pos++];
    if (escape == '"' || escape == '\\') {
      text.bytes += escape;
    } else if (escape == 'x') {
      const int high = pos < line.size() ? hex_value(line[pos]) : -1;
      const int low = pos + 1 < line.size() ? hex_value(line[pos + 1]) : -1;
      if (high < 0 || low < 0) return Unreadable{"\\x needs two hex digits"};
      // For example \x41 gives 4 * 16 + 1 = 65; \x00 adds a zero byte like any other.
      text.bytes += static_cast<char>(high * 16 + low);
      pos += 2;
    } else {
      return Unreadable{fmt::format("unknown escape \\{}", escape)};
    }
  }
  return Unreadable{"string without its closing quote"};
}

// A number too large for the reader to hold: an infinite float of its sign, which every
// operation refuses with error 6.
double overflowing(bool negative) {
  return negative ? -std::numeric_limits<double>::infinity()
                  : std::numeric_limits<double>::infinity();
}

// The sign comes off first, so it may stand before 0x too: -0xFF gives -255. An empty result means
// the token is not a whole number; one that is merely too large still gives an argument.
std::optional<Argument> read_integer(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '-' || token.front() == '+')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  int base = 10;
  // A bare 0x is too short to count as hex: it is read as decimal, stops at the x and is refused.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    base = 16;
    token.remove_prefix(2);
  }
  if (token.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] =
      std::from_chars(token.data(), token.data() + token.size(), magnitude, base);
  // Must come before the range check: from_chars passes over all the digits even when they
  // overflow, so a long number with a stray letter after it is refused, not taken as an overflow.
  if (end != token.data() + token.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return Argument{overflowing(negative)};
  if (ec != std::errc()) return std::nullopt;
  constexpr auto kLargest = static_cast<std::uint64_t>(INT64_MAX);
  // The magnitude 2^63 has no positive int64_t, so the lowest value cannot go through the negation
  // below.
  if (negative && magnitude == kLargest + 1) return Argument{INT64_MIN};
  if (magnitude > kLargest) return Argument{overflowing(negative)};
  const auto value = static_cast<std::int64_t>(magnitude);
  return Argument{negative ? -value : value};
}

std::optional<double> read_float(std::string_view token) {
  // from_chars accepts a leading minus but not a plus.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, ec] =
      std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
  if (end != token.data() + token.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double's range one way or the other: strtod tells which, giving an infinity
    // for a number too large and zero for one too small (the text is known to be a number).
    return std::strtod(std::string(token).c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// What a bare token is: a number when it starts like one, else a word.
std::variant<Argument, Unreadable> read_token(std::string_view token) {
  if (token == "_") return Argument{NotGiven{}};
  // front() needs a token that is not empty, which read_command ensures. A sign alone, or before a
  // letter, leaves a word.
  const std::size_t first = (token.front() == '-' || token.front() == '+') ? 1 : 0;
  const bool numeric = first < token.size() && (is_digit(token[first]) || token[first] == '.');
  if (!numeric) return Argument{Word{std::string(token)}};
  const bool hex = token.size() > first + 1 && token[first] == '0' &&
                   (token[first + 1] == 'x' || token[first + 1] == 'X');
  // The letter e is also a hex digit: 0x1E5 is the integer 485, while 1E5 is the float 100000.
  const bool looks_float = !hex && token.find_first_of(".eE") != std::string_view::npos;
  if (looks_float) {
    if (const auto value = read_float(token)) return Argument{*value};
    return Unreadable{fmt::format("not a number: {}", token)};
  }
  if (auto value = read_integer(token)) return *std::move(value);
  return Unreadable{fmt::format("not a number: {}", token)};
}

}  // namespace

ReadLine read_command(std::string_view line) {
  Command command;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && is_space(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] == '#') break;
    if (line[pos] == '"') {
      if (command.name.empty()) return Unreadable{"a line starts with the name of a command"};
      ++pos;
      auto text = read_string(line, pos);
      if (auto* bad = std::get_if<Unreadable>(&text)) return *bad;
      // A comment may follow the closing quote directly, but a second string or a word may not.
      if (pos < line.size() && !is_space(line[pos]) && line[pos] != '#')
        return Unreadable{"a string must be followed by a space"};
      command.args.emplace_back(std::get<Text>(std::move(text)));
      continue;
    }
    const std::size_t start = pos;
    while (pos < line.size() && !is_space(line[pos]) && line[pos] != '"' && line[pos] != '#') ++pos;
    const std::string_view token = line.substr(start, pos - start);
    if (pos < line.size() && line[pos] == '"')
      return Unreadable{fmt::format("a quote inside {}", token)};
    if (command.name.empty()) {
      // The first token becomes the name whatever its form, even a number or "_".
      command.name = std::string(token);
      continue;
    }
    auto argument = read_token(token);
    if (auto* bad = std::get_if<Unreadable>(&argument)) return *bad;
    command.args.push_back(std::get<Argument>(std::move(argument)));
  }
  if (command.name.empty()) return Blank{};
  return command;
}

}  // namespace quib::programs
