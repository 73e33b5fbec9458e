#pragma once
// The scripts' strings: sequences of 8-bit character codes.
#include <string>
#include <string_view>

namespace quib::machine {

using Bytes = std::string;

// A new one-character string of the given code; error 5 outside 0 to 255.
Bytes char_as_string(int code);
// A new string of a's characters followed by b's.
Bytes join_strings(std::string_view a, std::string_view b);

}  // namespace quib::machine
