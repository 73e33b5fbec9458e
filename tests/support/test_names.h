#pragma once
// Names for the cases of parameterised suites, made from the words that describe them, so that
// ctest lists `Suite.Test/standard_output_the_trace_to_it` rather than an index or raw bytes.
#include <cctype>
#include <string>
#include <string_view>

namespace quib::test {

// The letters and digits of `words`, each run of anything else one underscore between them.
inline std::string test_name_of(std::string_view words) {
  std::string name;
  bool gap = false;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

}  // namespace quib::test
