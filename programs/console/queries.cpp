/*
 * Answers the console's own commands, each by a function that takes the Session and the raw
 * arguments and returns JSON. find_inspection picks the function by name from kInspections. No
 * parameter list describes these commands, so each function calls expect_count before it indexes
 * args and throws BadLine for what it cannot use. advance moves virtual time, trace switches
 * tracing and screen writes a PNG file; the others answer from the machine's state.
 */
#include "programs/console/queries.h"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "machine/graphics/pixel_layer.h"
#include "machine/run_time_error.h"
#include "machine/screen/text_dump.h"
#include "machine/sound/player.h"
#include "media/output_file.h"
#include "media/png_file.h"

namespace quib::programs {

namespace {

using machine::Machine;

constexpr int kToneEntryBytes = 5;  // kind, two bytes of divisor, two bytes of ticks

void expect_count(std::string_view name, std::span<const Argument> args, std::size_t count) {
  if (args.size() != count)
    throw BadLine{count == 0
                      ? fmt::format("{} takes no arguments", name)
                      : fmt::format("{} takes {} argument{}", name, count, count == 1 ? "" : "s")};
}

// Stricter than the operations' conversions: a double is refused, not rounded, even when it is
// whole. Both limits are allowed values.
std::int64_t integer_argument(std::string_view what, const Argument& arg, std::int64_t low,
                              std::int64_t high) {
  const auto* value = std::get_if<std::int64_t>(&arg);
  if (value == nullptr || *value < low || *value > high)
    throw BadLine{fmt::format("{} must be an integer from {} to {}", what, low, high)};
  return *value;
}

// A segment as an integer or as bare hex digits (A000, B800).
std::uint16_t segment_argument(const Argument& arg) {
  // Only a Word is read as hex; an argument that arrives as an integer is taken at its value.
  if (const auto* word = std::get_if<Word>(&arg)) {
    std::uint32_t value = 0;
    // Four digits at most keep the value within 16 bits, so the cast loses nothing. B800 runs
    // through 11, 184 and 2944 to 47104.
    bool ok = !word->text.empty() && word->text.size() <= 4;
    for (const char c : word->text) {
      const int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
      // Once false, ok stays false and the value is not used, so a bad digit can count as 0 below.
      ok = ok && digit >= 0;
      value = value * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    if (!ok) throw BadLine{fmt::format("not a segment: {}", word->text)};
    return static_cast<std::uint16_t>(value);
  }
  return static_cast<std::uint16_t>(integer_argument("the segment", arg, 0, 65535));
}

std::string path_argument(std::string_view name, const Argument& arg) {
  if (const auto* word = std::get_if<Word>(&arg)) return word->text;
  if (const auto* text = std::get_if<Text>(&arg)) return text->bytes;
  throw BadLine{fmt::format("{} needs a file name", name)};
}

// With no default label, a compiler can warn when an enumerator is added without a name here.
std::string_view articulation_name(machine::sound::Articulation articulation) {
  switch (articulation) {
    case machine::sound::Articulation::legato: return "legato";
    case machine::sound::Articulation::staccato: return "staccato";
    case machine::sound::Articulation::normal: break;
  }
  return "normal";
}

// Json keeps insertion order, so the order of these assignments is the order of the keys in the
// output.
Json state(Session& s, std::span<const Argument> args) {
  expect_count("state", args, 0);
  const Machine& m = s.machine;
  const auto& d = m.display;
  const auto& settings = m.sound.settings;
  const auto& player = m.sound.player;
  Json out;
  out["mode"] = d.mode.number;
  out["columns"] = d.mode.columns;
  out["rows"] = d.mode.rows;
  out["cursor"] = {d.cursor.row, d.cursor.column};
  out["viewport"] = {d.viewport.top, d.viewport.bottom};
  out["foreground"] = d.foreground;
  out["background"] = d.background;
  out["last_point"] = {m.graphics.cursor.last_point.x, m.graphics.cursor.last_point.y};
  out["tempo"] = settings.tempo;
  out["length"] = settings.default_length;
  out["octave"] = settings.octave;
  out["articulation"] = articulation_name(settings.articulation);
  out["play_mode"] =
      settings.play_mode == machine::sound::PlayMode::background ? "background" : "foreground";
  out["seed"] = m.random.seed;
  out["tick"] = m.sound.tick;
  out["notes_waiting"] = player.notes_waiting;
  out["ticks_left"] = player.ticks_left;
  out["running"] = player.running;
  // The queue counts bytes, so 15 in use are 3 entries.
  out["queued"] = m.sound.queue.bytes_in_use / kToneEntryBytes;
  return out;
}

Json peek(Session& s, std::span<const Argument> args) {
  expect_count("peek", args, 3);
  const std::uint16_t segment = segment_argument(args[0]);
  const auto offset = integer_argument("the offset", args[1], 0, 65535);
  // The limit shrinks with the offset so that the read ends within the 64 KB segment: offset 65535
  // allows one byte at most. A count of 0 gives an empty string.
  const auto count = integer_argument("the count", args[2], 0, 65536 - offset);
  const auto memory = s.machine.video.segment(segment);
  std::string hex;
  hex.reserve(static_cast<std::size_t>(count) * 2);
  for (std::int64_t i = 0; i < count; ++i)
    hex += fmt::format("{:02x}", memory[static_cast<std::size_t>(offset + i)]);
  return hex;
}

Json palette(Session& s, std::span<const Argument> args) {
  expect_count("palette", args, 1);
  const auto n = integer_argument("the colour register", args[0], 0, 255);
  const auto& reg = s.machine.graphics.palette[static_cast<std::size_t>(n)];
  return Json::array({reg.red, reg.green, reg.blue});
}

Json text(Session& s, std::span<const Argument> args) {
  expect_count("text", args, 0);
  return machine::screen::text_rows(s.machine);
}

Json attrs(Session& s, std::span<const Argument> args) {
  expect_count("attrs", args, 0);
  return machine::screen::attribute_rows(s.machine);
}

Json pixels(Session& s, std::span<const Argument> args) {
  expect_count("pixels", args, 0);
  return nonzero_pixels(s.machine);
}

Json screen(Session& s, std::span<const Argument> args) {
  expect_count("screen", args, 1);
  const std::string path = path_argument("screen", args[0]);
  // Covers taking the picture and encoding it as well as writing, so a std::runtime_error from any
  // of them becomes OutputFailed with its text.
  try {
    media::write_output_file(path, media::encode_png(s.machine.picture()), s.existing_outputs);
  } catch (const std::runtime_error& e) {
    throw OutputFailed{e.what()};
  }
  return path;
}

// Returns the tick counter after the move, not the number of ticks asked for.
Json advance(Session& s, std::span<const Argument> args) {
  expect_count("advance", args, 1);
  const auto periods = integer_argument("the number of ticks", args[0], 0, INT32_MAX);
  machine::sound::advance_periods(s.machine, periods);
  return s.machine.sound.tick;
}

Json trace(Session& s, std::span<const Argument> args) {
  expect_count("trace", args, 1);
  // Only the bare words are accepted: a quoted "on" arrives as Text and is refused.
  const auto* word = std::get_if<Word>(&args[0]);
  if (word == nullptr || (word->text != "on" && word->text != "off"))
    throw BadLine{"trace on or trace off"};
  s.set_tracing(word->text == "on");
  return word->text;
}

// The size must match the entries: with fewer, the rest would be an empty name with a null
// function.
constexpr std::array<std::pair<std::string_view, InspectionRun>, 9> kInspections = {{
    {"state", state},
    {"peek", peek},
    {"palette", palette},
    {"text", text},
    {"attrs", attrs},
    {"pixels", pixels},
    {"screen", screen},
    {"advance", advance},
    {"trace", trace},
}};

}  // namespace

std::optional<InspectionRun> find_inspection(std::string_view name) {
  for (const auto& [n, run] : kInspections)
    if (n == name) return run;
  return std::nullopt;
}

namespace {

// Goes row by row from the top and left to right in each row. Layer supplies the memory and the
// place of a pixel in it.
template <typename Layer>
Json nonzero_pixels_of(const Machine& m, int width, int height) {
  Json out = Json::array();
  const std::uint8_t* memory = Layer::memory(m.video);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (const int colour = Layer::read_at(memory, Layer::locate(x, y)); colour != 0)
        out.push_back({x, y, colour});
  return out;
}

}  // namespace

Json nonzero_pixels(const Machine& m) {
  const auto& mode = m.display.mode;
  if (mode.kind != machine::screen::ModeKind::graphics)
    throw machine::RunTimeError(machine::error::kIllegalFunctionCall);
  // Any graphics mode other than 13 is read with Mode2Layer, so a further mode with another layout
  // needs its own branch here.
  if (mode.number == 13)
    return nonzero_pixels_of<machine::graphics::Mode13Layer>(m, mode.width_px, mode.height_px);
  return nonzero_pixels_of<machine::graphics::Mode2Layer>(m, mode.width_px, mode.height_px);
}

}  // namespace quib::programs
