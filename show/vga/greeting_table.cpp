#include "show/vga/greeting_table.h"

#include <string_view>

namespace quib::show::vga {

namespace {

// Handles of demo people and groups, all made up, and a last line to the whole party. Each has
// the length its slot on the screen was laid out for.
constexpr std::array<std::string_view, 23> kGreetings = {
    "Dr.Fizz",
    "Moonwalk",
    "Pixelwitch",
    "Krill Inc",
    "Bitlemon",
    "Zorbo",
    "Hexcat",
    "Coral Gang 88",
    "Yolk",
    "Squidy",
    "Mr.Wobs",
    "Tidewrack",
    "Anemone",
    "Glint",
    "Sandpipe",
    "Limpet OS",
    "Barnacle Crew 9",
    "Kelp Forest Rangers!",
    "Blork",
    "Seaslug2",
    "Foamcrest",
    "Driftrot",
    "EVERYONE AT TIDEPOOLS PARTY!!!",
};

constexpr std::array<std::size_t, 23> kGreetingLengths = {7, 8, 10, 9, 8,  5,  6, 13, 4, 6, 7, 9,
                                                          7, 5, 8,  9, 15, 20, 5, 8,  9, 8, 30};

constexpr bool lengths_match() {
  for (std::size_t i = 0; i < kGreetings.size(); ++i)
    if (kGreetings[i].size() != kGreetingLengths[i]) return false;
  return true;
}
static_assert(lengths_match(), "a greeting does not have the length of its slot");

}  // namespace

GreetingTable fill_greeting_table() {
  GreetingTable table;
  table[0] = "SNORKELLY";
  for (std::size_t i = 0; i < kGreetings.size(); ++i) table[i + 1] = kGreetings[i];
  for (std::size_t i = 24; i < table.size(); ++i) table[i] = "Snorkelly";
  return table;
}

}  // namespace quib::show::vga
