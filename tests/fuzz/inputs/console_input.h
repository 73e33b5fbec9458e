#pragma once
// Any bytes as the console's input lines. The first byte picks the build and the output form;
// the rest, split at line feeds, is run line by line on one console in a folder of its own.
// Every line must give exactly one output line (JSON that reads back, in the JSON form) and the
// console must go on after errors until end_program. Lines that would reach outside the
// folder (a screen picture written anywhere, a load through an absolute path or "..") are left
// out: the console does what they ask, and that is no fault.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "programs/console/command_reader.h"
#include "programs/console/console.h"
#include "tests/fuzz/inputs/byte_source.h"
#include "tests/fuzz/inputs/picture_input.h"

namespace quib::fuzz {

namespace console {

inline bool stays_inside(const programs::ReadLine& read) {
  const auto* command = std::get_if<programs::Command>(&read);
  if (command == nullptr) return true;
  if (command->name == "screen") return false;
  for (const programs::Argument& arg : command->args) {
    if (const auto* text = std::get_if<programs::Text>(&arg))
      if (!picture::stays_inside(text->bytes)) return false;
    if (const auto* word = std::get_if<programs::Word>(&arg))
      if (!picture::stays_inside(word->text)) return false;
  }
  return true;
}

}  // namespace console

inline void console_input(std::span<const std::uint8_t> bytes) {
  ByteSource in(bytes);
  const std::uint8_t setup = in.byte();
  programs::ConsoleSettings settings;
  settings.host.directory = picture::folder();
  settings.build = (setup & 1) != 0 ? machine::Build::cga : machine::Build::vga;
  settings.json = (setup & 2) != 0;
  std::vector<std::string> output;
  programs::Console console(settings, [&](std::string_view line) { output.emplace_back(line); });

  const std::string all = in.rest();
  int number = 0;
  for (const std::string_view line : split(all, '\n')) {
    if (++number > 64) break;
    const programs::ReadLine read = programs::read_command(line);
    if (!console::stays_inside(read)) continue;
    const std::size_t before = output.size();
    const bool goes_on = console.run_line(number, line);
    std::size_t answers = 0;
    for (std::size_t i = before; i < output.size(); ++i) {
      if (!settings.json) {
        ++answers;
        continue;
      }
      const auto j = nlohmann::json::parse(output[i], nullptr, false);
      require(!j.is_discarded() && j.is_object(), "every output line is a JSON object");
      if (j.contains("line")) {
        require(j["line"] == number, "a command's line says its input line");
        ++answers;
      } else {
        require(j.contains("tick"), "a trace event has its tick");
      }
    }
    if (std::holds_alternative<programs::Blank>(read))
      require(answers == 0, "a blank line has no answer");
    else if (settings.json)
      require(answers == 1, "every other line has exactly one answer");
    else
      require(answers >= 1, "every other line has its answer");
    if (!goes_on) {
      require(console.session().machine.ended, "only end_program ends the console");
      break;
    }
  }
}

}  // namespace quib::fuzz
