#pragma once
// A machine on the headless host with its trace collected, for calling the sound functions.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "machine/trace.h"
#include "platform/headless/headless_host.h"

namespace quib::machine::sound {

struct SoundMachine {
  explicit SoundMachine(machine::TimeOfDay start = {})
      : host(platform::HeadlessSettings{".", start, false}), m(host, Build::vga) {
    trace.ops = false;
    m.trace = &trace;
  }

  // The trace's entry events as [tick, kind, ticks, divisor].
  std::vector<std::vector<int>> entries() const {
    std::vector<std::vector<int>> found;
    for (const auto& line : lines) {
      const auto j = nlohmann::json::parse(line);
      if (j.contains("entry"))
        found.push_back({j["tick"].get<int>(), j["entry"][0].get<int>(), j["entry"][1].get<int>(),
                         j["entry"][2].get<int>()});
    }
    return found;
  }

  // The player's start and stop events as (tick, "start" or "stop").
  std::vector<std::pair<int, std::string>> player_events() const {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& line : lines) {
      const auto j = nlohmann::json::parse(line);
      if (j.contains("player"))
        found.emplace_back(j["tick"].get<int>(), j["player"].get<std::string>());
    }
    return found;
  }

  platform::HeadlessHost host;
  Machine m;
  std::vector<std::string> lines;
  Trace trace{[this](std::string_view line) { lines.emplace_back(line); }};
};

}  // namespace quib::machine::sound
