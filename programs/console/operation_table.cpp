/*
 * Turns a command's name and its parsed arguments into a call on machine::Operations.
 * find_operation looks the name up in a table, and argument_mismatch compares the arguments with
 * that entry's Param list. This check must come before run, since the accessors of Arguments index
 * given_ without a bounds check and expect the right alternative in it. The entry's run then
 * converts each argument by its position, so a conversion that throws does so before the operation
 * starts. What the operation returns comes back as JSON, or as nothing.
 */
#include "programs/console/operation_table.h"

#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "machine/numeric.h"
#include "machine/run_time_error.h"

namespace quib::programs {

namespace {

using machine::Here;
using machine::Operations;
using machine::RunTimeError;

[[noreturn]] void overflow(const Here& here) {
  throw RunTimeError(machine::error::kOverflow, here.site());
}

// Both ends are allowed: for an int16, 32767 passes and 32768 throws. The callers narrow the
// result with a plain cast, which keeps the value only because of this check.
std::int64_t integer_within(std::int64_t value, std::int64_t low, std::int64_t high,
                            const Here& here) {
  if (value < low || value > high) overflow(here);
  return value;
}

// An optional Param must be read in run through the matching optional_ accessor; the plain one
// would index past the end when the argument was left off.
constexpr Param kInt16{ArgKind::int16, false};
constexpr Param kOptInt16{ArgKind::int16, true};
constexpr Param kInt32{ArgKind::int32, false};
constexpr Param kWord{ArgKind::word, false};
constexpr Param kOptWord{ArgKind::word, true};
constexpr Param kSingle{ArgKind::single, false};
constexpr Param kReal{ArgKind::real, false};
constexpr Param kText{ArgKind::text, false};

using Result = std::optional<Json>;

// Widening a float to a double is exact, so the JSON shows the single's true value: 0.1 in single
// precision prints as 0.10000000149011612.
Json json_single(float value) { return Json(static_cast<double>(value)); }

// The table is built on the first call and never changed, so pointers to its entries stay valid.
// The place of a Param in its list is the index the lambda passes to the accessors, so the two
// must be changed together.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = {
      {"set_screen_mode",
       {kOptInt16, kOptInt16, kOptInt16, kOptInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.set_screen_mode(a.optional_int16(0), a.optional_int16(1), a.optional_int16(2),
                             a.optional_int16(3), here);
         return std::nullopt;
       }},
      {"move_text_cursor",
       {kOptInt16, kOptInt16, kOptInt16, kOptInt16, kOptInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.move_text_cursor(a.optional_int16(0), a.optional_int16(1), a.optional_int16(2),
                              a.optional_int16(3), a.optional_int16(4), here);
         return std::nullopt;
       }},
      {"print_text",
       {kText},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.print_text(a.text(0), here);
         return std::nullopt;
       }},
      {"print_line",
       {kText},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.print_line(a.text(0), here);
         return std::nullopt;
       }},
      {"set_text_colour",
       {kOptInt16, kOptInt16, kOptInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.set_text_colour(a.optional_int16(0), a.optional_int16(1), a.optional_int16(2), here);
         return std::nullopt;
       }},
      {"clear_screen",
       {kOptInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.clear_screen(a.optional_int16(0), here);
         return std::nullopt;
       }},
      {"play_music",
       {kText},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.play_music(a.text(0), here);
         return std::nullopt;
       }},
      {"play_tone",
       {kInt16, kSingle},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.play_tone(a.int16(0), a.single(1), here);
         return std::nullopt;
       }},
      {"random_next",
       {},
       [](Operations& ops, const Arguments&, Here here) -> Result {
         return json_single(ops.random_next(here));
       }},
      {"random_with",
       {kSingle},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         return json_single(ops.random_with(a.single(0), here));
       }},
      {"reseed_random",
       {kReal},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.reseed_random(a.real(0), here);
         return std::nullopt;
       }},
      {"clock_seconds",
       {},
       [](Operations& ops, const Arguments&, Here here) -> Result {
         return json_single(ops.clock_seconds(here));
       }},
      // Both points take the integer form when both coordinates are integers.
      {"set_first_point",
       {kSingle, kSingle},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         // The choice also decides the range: 40000 and 5 take the integer form and throw
         // overflow, while 40000 and 1.5 are both passed as singles.
         if (a.is_integer(0) && a.is_integer(1))
           ops.set_first_point(a.int16(0), a.int16(1), here);
         else
           ops.set_first_point(a.single(0), a.single(1), here);
         return std::nullopt;
       }},
      {"set_second_point",
       {kSingle, kSingle},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         if (a.is_integer(0) && a.is_integer(1))
           ops.set_second_point(a.int16(0), a.int16(1), here);
         else
           ops.set_second_point(a.single(0), a.single(1), here);
         return std::nullopt;
       }},
      {"plot_point",
       {kInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.plot_point(a.int16(0), here);
         return std::nullopt;
       }},
      {"draw_line",
       {kInt16, kInt16, kInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.draw_line(a.int16(0), a.int16(1), a.int16(2), here);
         return std::nullopt;
       }},
      {"read_pixel",
       {kSingle, kSingle},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         return Json(ops.read_pixel(a.single(0), a.single(1), here));
       }},
      {"draw_circle",
       {kSingle, kInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.draw_circle(a.single(0), a.int16(1), here);
         return std::nullopt;
       }},
      {"set_palette_entry",
       {kInt16, kInt32},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.set_palette_entry(a.int16(0), a.int32(1), here);
         return std::nullopt;
       }},
      {"select_memory_segment",
       {kWord},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.select_memory_segment(a.word(0), here);
         return std::nullopt;
       }},
      {"load_memory_image",
       {kText, kOptWord},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         ops.load_memory_image(a.text(0), a.optional_word(1), here);
         return std::nullopt;
       }},
      {"char_as_string",
       {kInt16},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         return json_bytes_text(ops.char_as_string(a.int16(0), here));
       }},
      {"join_strings",
       {kText, kText},
       [](Operations& ops, const Arguments& a, Here here) -> Result {
         return json_bytes_text(ops.join_strings(a.text(0), a.text(1), here));
       }},
      {"end_program",
       {},
       [](Operations& ops, const Arguments&, Here here) -> Result { ops.end_program(here); }},
  };
  return table;
}

}  // namespace

// Trailing arguments left off and a gap marked NotGiven count alike as absent.
bool Arguments::given(std::size_t i) const {
  return i < given_.size() && !std::holds_alternative<NotGiven>(given_[i]);
}

// Tells how the value is held, not whether it is whole: a double of 2.0 is no integer here.
bool Arguments::is_integer(std::size_t i) const {
  return i < given_.size() && std::holds_alternative<std::int64_t>(given_[i]);
}

// Argument i must be present and a number. An integer is only checked against the range; a double
// is rounded by the machine's own rule, which gets here_ for its errors.
std::int16_t Arguments::int16(std::size_t i) const {
  if (const auto* value = std::get_if<std::int64_t>(&given_[i]))
    return static_cast<std::int16_t>(integer_within(*value, -32768, 32767, here_));
  return machine::round_to_integer(std::get<double>(given_[i]), here_);
}

// An absent argument is handed on as absent, with no default put in, so its meaning is left to the
// operation.
machine::Opt Arguments::optional_int16(std::size_t i) const {
  if (!given(i)) return std::nullopt;
  return int16(i);
}

std::int32_t Arguments::int32(std::size_t i) const {
  if (const auto* value = std::get_if<std::int64_t>(&given_[i]))
    return static_cast<std::int32_t>(integer_within(*value, INT32_MIN, INT32_MAX, here_));
  return machine::round_to_long(std::get<double>(given_[i]), here_);
}

// A double is rounded to 32 bits first, since the upper half of the word range would not fit an
// int16. The range check then covers both forms, so -1 throws overflow and does not wrap to 65535.
std::uint16_t Arguments::word(std::size_t i) const {
  std::int64_t value = 0;
  if (const auto* integer = std::get_if<std::int64_t>(&given_[i]))
    value = *integer;
  else
    value = machine::round_to_long(std::get<double>(given_[i]), here_);
  return static_cast<std::uint16_t>(integer_within(value, 0, 65535, here_));
}

std::optional<std::uint16_t> Arguments::optional_word(std::size_t i) const {
  if (!given(i)) return std::nullopt;
  return word(i);
}

float Arguments::single(std::size_t i) const {
  // From the integer itself: through a double it could be rounded twice.
  if (const auto* value = std::get_if<std::int64_t>(&given_[i])) return static_cast<float>(*value);
  // A double goes through real(), so an infinite one throws overflow here too.
  return static_cast<float>(real(i));
}

double Arguments::real(std::size_t i) const {
  if (const auto* value = std::get_if<std::int64_t>(&given_[i])) return static_cast<double>(*value);
  // The reader's mark of a number too large to hold.
  const double value = std::get<double>(given_[i]);
  if (std::isinf(value)) overflow(here_);
  return value;
}

// The reference points into the caller's arguments, which Arguments only views, so they must
// outlive its use.
const std::string& Arguments::text(std::size_t i) const { return std::get<Text>(given_[i]).bytes; }

// The name must match exactly, case included; an unknown one gives nullptr.
const Operation* find_operation(std::string_view name) {
  for (const Operation& op : operations())
    if (op.name == name) return &op;
  return nullptr;
}

// Looks at number and kind, not at range: 99999 for an int16 fits here and throws only when run
// converts it.
std::optional<std::string> argument_mismatch(const Operation& op, std::span<const Argument> args) {
  if (args.size() > op.params.size())
    return fmt::format("{} takes at most {} arguments", op.name, op.params.size());
  // Walks the parameters, not the arguments, so that a required one missing at the end is noticed.
  // play_tone with one argument finds i = 1 absent and kSingle not optional, and reports argument
  // 2 as required.
  for (std::size_t i = 0; i < op.params.size(); ++i) {
    const Param& param = op.params[i];
    const bool absent = i >= args.size() || std::holds_alternative<NotGiven>(args[i]);
    if (absent) {
      if (!param.optional) return fmt::format("{}: argument {} is required", op.name, i + 1);
      continue;
    }
    const Argument& arg = args[i];
    const bool number =
        std::holds_alternative<std::int64_t>(arg) || std::holds_alternative<double>(arg);
    const bool text = std::holds_alternative<Text>(arg);
    // An argument that is neither number nor Text, such as a Word, fails whichever kind is wanted.
    if (param.kind == ArgKind::text ? !text : !number)
      return fmt::format("{}: argument {} must be {}", op.name, i + 1,
                         param.kind == ArgKind::text ? "a string" : "a number");
  }
  return std::nullopt;
}

// JSON text must be UTF-8, so a code from 0x80 up is written as two bytes. 0xE9 becomes 0xC0 | 3 =
// 0xC3 and 0x80 | 0x29 = 0xA9, which is U+00E9.
Json json_bytes_text(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, 0xE9 would be negative without this cast, pass the test below and be
    // copied as a lone byte.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return Json(std::move(utf8));
}

}  // namespace quib::programs
