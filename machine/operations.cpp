/*
 * Carries a script's calls on to the screen, graphics, sound and string code and leaves a record
 * of them on the way. Apart from scene marks, a call first stores its call site, which run_program
 * falls back on when an error brings none of its own. Operations without a result are traced
 * before the work starts, so the entry stands even if the work throws, and it bears the tick at
 * which the work began. Those with a result are traced afterwards, because the entry includes the
 * value.
 */
#include "machine/operations.h"

#include <array>
#include <initializer_list>
#include <span>

#include "machine/graphics/circles.h"
#include "machine/graphics/palette.h"
#include "machine/graphics/picture_file.h"
#include "machine/graphics/points.h"
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "machine/screen/text_output.h"
#include "machine/sound/chance.h"
#include "machine/sound/player.h"
#include "machine/trace.h"

namespace quib::machine {

namespace {

void trace_op(Machine& m, std::string_view name, std::initializer_list<TraceValue> args,
              const std::optional<TraceValue>& result = std::nullopt) {
  if (m.trace != nullptr) m.trace->op(m.now_ticks(), name, args, result);
}

// Records just the arguments that were given, packed together with no mark for an omitted one: row
// 3 and visible 1 without a column become the two values 3 and 1.
void trace_optional(Machine& m, std::string_view name, std::initializer_list<Opt> args) {
  if (m.trace == nullptr) return;
  // Five slots match the longest list passed in, that of move_text_cursor; at() below throws if a
  // longer one is ever added without enlarging this.
  std::array<TraceValue, 5> given;
  std::size_t count = 0;
  for (const Opt& arg : args)
    if (arg) given.at(count++) = static_cast<std::int64_t>(*arg);
  m.trace->op(m.now_ticks(), name, std::span<const TraceValue>(given.data(), count));
}

// These three settle which kind of value the trace receives: text, a double or a 64-bit integer.
std::string_view bytes(std::string_view text) { return text; }
// Exact, since a double holds any float value; 0.1f therefore shows up as about 0.10000000149, the
// number the operation really gets.
double widened(float value) { return static_cast<double>(value); }
std::int64_t integer(int value) { return value; }

}  // namespace

void Operations::set_screen_mode(Opt mode, Opt colour_switch, Opt active_page, Opt visual_page,
                                 Here here) {
  called(here);
  trace_optional(m_, "set_screen_mode", {mode, colour_switch, active_page, visual_page});
  screen::set_screen_mode(m_, mode, colour_switch, active_page, visual_page);
}

void Operations::move_text_cursor(Opt row, Opt column, Opt visible, Opt start_line, Opt stop_line,
                                  Here here) {
  called(here);
  trace_optional(m_, "move_text_cursor", {row, column, visible, start_line, stop_line});
  screen::move_text_cursor(m_, row, column, visible, start_line, stop_line);
}

void Operations::print_text(std::string_view text, Here here) {
  called(here);
  trace_op(m_, "print_text", {bytes(text)});
  screen::print_text(m_, text);
}

void Operations::print_line(std::string_view text, Here here) {
  called(here);
  trace_op(m_, "print_line", {bytes(text)});
  screen::print_line(m_, text);
}

void Operations::set_text_colour(Opt foreground, Opt background, Opt border, Here here) {
  called(here);
  trace_optional(m_, "set_text_colour", {foreground, background, border});
  screen::set_text_colour(m_, foreground, background, border);
}

void Operations::clear_screen(Opt kind, Here here) {
  called(here);
  trace_optional(m_, "clear_screen", {kind});
  screen::clear_screen(m_, kind);
}

void Operations::end_program(Here here) {
  called(here);
  trace_op(m_, "end_program", {});
  // Leaves by throwing ProgramEnded, so the trace entry has to be written before this call.
  screen::end_program(m_);
}

void Operations::set_first_point(std::int16_t x, std::int16_t y, Here here) {
  called(here);
  trace_op(m_, "set_first_point", {integer(x), integer(y)});
  graphics::set_first_point(m_, x, y);
}

void Operations::set_first_point(float x, float y, Here here) {
  called(here);
  // The coordinates are recorded as the script passed them, before the graphics code rounds them
  // to pixels.
  trace_op(m_, "set_first_point", {widened(x), widened(y)});
  graphics::set_first_point(m_, x, y);
}

void Operations::set_second_point(std::int16_t x, std::int16_t y, Here here) {
  called(here);
  trace_op(m_, "set_second_point", {integer(x), integer(y)});
  graphics::set_second_point(m_, x, y);
}

void Operations::set_second_point(float x, float y, Here here) {
  called(here);
  trace_op(m_, "set_second_point", {widened(x), widened(y)});
  graphics::set_second_point(m_, x, y);
}

void Operations::plot_point(int colour, Here here) {
  called(here);
  trace_op(m_, "plot_point", {integer(colour)});
  graphics::plot_point(m_, colour);
}

void Operations::draw_line(int colour, int style, int shape, Here here) {
  called(here);
  trace_op(m_, "draw_line", {integer(colour), integer(style), integer(shape)});
  graphics::draw_line(m_, colour, style, shape);
}

std::int16_t Operations::read_pixel(float x, float y, Here here) {
  called(here);
  std::int16_t colour = 0;
  // The result belongs in the entry, so tracing waits for the read. If the read fails, the handler
  // writes the entry without a result, and the failed call still appears in the trace ahead of the
  // error that run_program records.
  try {
    colour = graphics::read_pixel(m_, x, y);
  } catch (const RunTimeError&) {
    trace_op(m_, "read_pixel", {widened(x), widened(y)});
    // Rethrows the same exception object, keeping its number and any call site it carries.
    throw;
  }
  trace_op(m_, "read_pixel", {widened(x), widened(y)}, integer(colour));
  return colour;
}

void Operations::draw_circle(float radius, int colour, Here here) {
  called(here);
  trace_op(m_, "draw_circle", {widened(radius), integer(colour)});
  graphics::draw_circle(m_, radius, colour);
}

void Operations::set_palette_entry(int attribute, std::int32_t colour, Here here) {
  called(here);
  trace_op(m_, "set_palette_entry", {integer(attribute), std::int64_t{colour}});
  graphics::set_palette_entry(m_, attribute, colour);
}

void Operations::select_memory_segment(std::uint16_t segment, Here here) {
  called(here);
  // Widened from an unsigned word, so segment 0xB800 is traced as 47104 and not as a negative
  // number.
  trace_op(m_, "select_memory_segment", {std::int64_t{segment}});
  graphics::select_memory_segment(m_, segment);
}

void Operations::load_memory_image(std::string_view name, std::optional<std::uint16_t> offset,
                                   Here here) {
  called(here);
  // An absent offset differs from offset 0: it is traced as a single argument and handed on still
  // empty.
  if (offset)
    trace_op(m_, "load_memory_image", {bytes(name), std::int64_t{*offset}});
  else
    trace_op(m_, "load_memory_image", {bytes(name)});
  graphics::load_memory_image(m_, name, offset);
}

void Operations::play_music(std::string_view text, Here here) {
  called(here);
  trace_op(m_, "play_music", {bytes(text)});
  sound::play_music(m_, text);
}

void Operations::play_tone(int frequency, float duration, Here here) {
  called(here);
  trace_op(m_, "play_tone", {integer(frequency), widened(duration)});
  sound::play_tone(m_, frequency, duration);
}

float Operations::random_next(Here here) {
  called(here);
  // The draw takes place whether or not a trace is set, so tracing cannot shift the sequence of
  // random numbers.
  const float value = sound::random_next(m_.random);
  trace_op(m_, "random_next", {}, widened(value));
  return value;
}

float Operations::random_with(float x, Here here) {
  called(here);
  const float value = sound::random_with(m_.random, x);
  trace_op(m_, "random_with", {widened(x)}, widened(value));
  return value;
}

void Operations::reseed_random(double value, Here here) {
  called(here);
  trace_op(m_, "reseed_random", {value});
  sound::reseed_random(m_.random, value);
}

float Operations::clock_seconds(Here here) {
  called(here);
  const float value = sound::clock_seconds(m_);
  trace_op(m_, "clock_seconds", {}, widened(value));
  return value;
}

// Takes no call site and leaves the stored one alone, so an error report still names the last real
// operation. The host is told even when there is no trace.
void Operations::mark_scene(std::string_view name) {
  if (m_.trace != nullptr) m_.trace->scene(m_.now_ticks(), name);
  m_.host.scene_begins(m_.now_ticks(), name);
}

Bytes Operations::char_as_string(int code, Here here) {
  called(here);
  Bytes text;
  try {
    // The namespace qualifier is required: without it the name would find this member function,
    // which would then call itself endlessly.
    text = machine::char_as_string(code);
  } catch (const RunTimeError&) {
    // As in read_pixel, a failed call is traced without a result before the error goes on.
    trace_op(m_, "char_as_string", {integer(code)});
    throw;
  }
  trace_op(m_, "char_as_string", {integer(code)}, text);
  return text;
}

Bytes Operations::join_strings(std::string_view a, std::string_view b, Here here) {
  called(here);
  // Qualified for the same reason as in char_as_string.
  Bytes text = machine::join_strings(a, b);
  trace_op(m_, "join_strings", {bytes(a), bytes(b)}, text);
  return text;
}

}  // namespace quib::machine
