#pragma once
// The console's input, a line at a time, in bounded memory: a line longer than any command
// needs is read to its end but not kept, so that no line, however long, can exhaust memory.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace quib::programs {

// Far more than the longest command (a string of 32767 characters, each as \xHH).
inline constexpr std::size_t kLongestLineBytes = 1 << 20;

struct InputLine {
  std::string text;       // without its newline; empty when too long
  bool too_long = false;  // longer than the reader keeps
};

class LineReader {
 public:
  LineReader(std::FILE* in, std::size_t longest_bytes = kLongestLineBytes)
      : in_(in), longest_bytes_(longest_bytes) {}

  // The next line (the last one also without a newline); nothing at the end of the input or
  // when reading fails.
  std::optional<InputLine> next();
  // The errno of a read that failed, 0 when the input simply ended.
  int error() const { return error_; }

 private:
  std::FILE* in_;
  std::size_t longest_bytes_;
  int error_ = 0;
};

}  // namespace quib::programs
