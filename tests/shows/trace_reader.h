#pragma once
// Reads the script's calls out of a trace one by one, in order, skipping the player's events:
// each step names the call it expects, and a different call stops the test with the line and
// its place. Draws come back as extended values, ready for the script's arithmetic.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/numeric.h"

namespace quib::test {

class TraceReader {
 public:
  explicit TraceReader(const std::vector<nlohmann::json>& trace, std::size_t from = 0)
      : trace_(trace), at_(from) {}

  // The next call, which must be `name`.
  const nlohmann::json& next(std::string_view name) {
    while (at_ < trace_.size() && !trace_[at_].contains("op")) ++at_;
    if (at_ >= trace_.size())
      throw std::runtime_error("trace ended, expected " + std::string(name));
    const nlohmann::json& line = trace_[at_++];
    if (line["op"] != name)
      throw std::runtime_error("line " + std::to_string(at_ - 1) + ": expected " +
                               std::string(name) + ", found " + line.dump());
    return line;
  }
  // The next call, which must be `name` with exactly these arguments.
  const nlohmann::json& next(std::string_view name, const nlohmann::json& args) {
    const nlohmann::json& line = next(name);
    if (line["args"] != args)
      throw std::runtime_error("line " + std::to_string(at_ - 1) + ": expected arguments " +
                               args.dump() + ", found " + line.dump());
    return line;
  }
  // The result of the next random_next.
  machine::Extended next_random() { return next("random_next")["result"].get<double>(); }
  // The first argument of the next call `name`.
  nlohmann::json first_arg(std::string_view name) { return next(name)["args"][0]; }

  std::size_t position() const { return at_; }
  void skip_to(std::size_t index) { at_ = index; }

 private:
  const std::vector<nlohmann::json>& trace_;
  std::size_t at_ = 0;
};

// A single as the trace writes it: widened to double.
inline double as_traced(machine::Single value) { return static_cast<double>(value); }

}  // namespace quib::test
