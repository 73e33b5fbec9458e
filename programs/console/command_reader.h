#pragma once
// The console's command lines: NAME ARG ARG ..., read without looking at what NAME means.
// An argument is an integer (13, -1, 0xA000), a float (with "." or an exponent), a string in
// double quotes (escapes \" \\ \xHH), "_" for an optional argument not given, or a bare word
// (for the inspection commands: "on", a file name, a segment in hex). "#" starts a comment.
// A number too large to hold (an integer beyond 64 bits, a float beyond the double's range) is
// read as an infinite float, which the operations refuse as an overflow; a float too small for
// the double is zero.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quib::programs {

struct NotGiven {
  bool operator==(const NotGiven&) const = default;
};
struct Word {
  std::string text;
  bool operator==(const Word&) const = default;
};
struct Text {
  std::string bytes;  // 8-bit character codes
  bool operator==(const Text&) const = default;
};

using Argument = std::variant<NotGiven, std::int64_t, double, Text, Word>;

struct Command {
  std::string name;
  std::vector<Argument> args;
};

struct Blank {};  // an empty or comment-only line
struct Unreadable {
  std::string reason;
};

using ReadLine = std::variant<Blank, Command, Unreadable>;

ReadLine read_command(std::string_view line);

}  // namespace quib::programs
