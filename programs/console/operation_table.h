#pragma once
// The machine operations by name, as the console calls them: which arguments each takes, and
// how the console's integers, floats and strings become the operation's own argument types.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "machine/operations.h"
#include "programs/console/command_reader.h"

namespace quib::programs {

using Json = nlohmann::ordered_json;

// What an operation takes in one place. Integers outside the range of their kind are error 6;
// a float given for an integer is rounded by the numeric rules (round_to_integer for int16).
enum class ArgKind {
  int16,   // -32768 to 32767
  int32,   // the colour of set_palette_entry
  word,    // segments and offsets, 0 to 65535
  single,  // a float rounded to single precision; an integer converted
  real,    // a double kept as it is (reseed_random)
  text,    // a string
};

struct Param {
  ArgKind kind = ArgKind::int16;
  bool optional = false;
};

// The arguments of one command, converted on demand (conversions throw RunTimeError 6).
class Arguments {
 public:
  Arguments(std::span<const Argument> given, machine::Here here) : given_(given), here_(here) {}

  bool is_integer(std::size_t i) const;
  std::int16_t int16(std::size_t i) const;
  machine::Opt optional_int16(std::size_t i) const;
  std::int32_t int32(std::size_t i) const;
  std::uint16_t word(std::size_t i) const;
  std::optional<std::uint16_t> optional_word(std::size_t i) const;
  float single(std::size_t i) const;
  double real(std::size_t i) const;
  const std::string& text(std::size_t i) const;

 private:
  bool given(std::size_t i) const;

  std::span<const Argument> given_;
  machine::Here here_;
};

struct Operation {
  std::string_view name;
  std::vector<Param> params;
  // Runs the operation; a value when it returns one.
  std::function<std::optional<Json>(machine::Operations&, const Arguments&, machine::Here)> run;
};

const Operation* find_operation(std::string_view name);

// Why the arguments do not fit the operation (their number, a missing required one, a string
// for a number or the other way round); nothing when they fit.
std::optional<std::string> argument_mismatch(const Operation& op, std::span<const Argument> args);

// A string of 8-bit codes as JSON text: codes 0 to 255 become U+0000 to U+00FF.
Json json_bytes_text(std::string_view bytes);

}  // namespace quib::programs
