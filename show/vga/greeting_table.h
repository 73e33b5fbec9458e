#pragma once
// The GreetingTable: 51 strings, filled as the script's very first action.
#include <array>
#include <string>

namespace quib::show::vga {

using GreetingTable = std::array<std::string, 51>;

// Entry 0 "SNORKELLY", entries 1 to 23 the greetings, 24 to 50 "Snorkelly".
GreetingTable fill_greeting_table();

}  // namespace quib::show::vga
