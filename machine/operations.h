#pragma once
// The machine layer as the scripts call it. Every call is one operation of the machine; the
// facade stamps it into the trace with its arguments (and its result) and remembers where in
// the script it was made, for the error report. Scripts and the console both come in here.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/call_site.h"
#include "machine/machine.h"
#include "machine/strings.h"

namespace quib::machine {

using Opt = std::optional<int>;

class Operations {
 public:
  explicit Operations(Machine& m) : m_(m) {}

  Machine& machine() { return m_; }
  // Where the last operation was called; the error report names it.
  CallSite last_call_site() const { return site_.site(); }

  // Screen and text
  void set_screen_mode(Opt mode, Opt colour_switch = {}, Opt active_page = {}, Opt visual_page = {},
                       Here here = {});
  void move_text_cursor(Opt row, Opt column = {}, Opt visible = {}, Opt start_line = {},
                        Opt stop_line = {}, Here here = {});
  void print_text(std::string_view text, Here here = {});
  void print_line(std::string_view text, Here here = {});
  void set_text_colour(Opt foreground, Opt background = {}, Opt border = {}, Here here = {});
  void clear_screen(Opt kind = {}, Here here = {});
  [[noreturn]] void end_program(Here here = {});

  // Graphics. A point in integer form (both coordinates integers) or in float form.
  void set_first_point(std::int16_t x, std::int16_t y, Here here = {});
  void set_first_point(float x, float y, Here here = {});
  void set_second_point(std::int16_t x, std::int16_t y, Here here = {});
  void set_second_point(float x, float y, Here here = {});
  void plot_point(int colour, Here here = {});
  void draw_line(int colour, int style, int shape, Here here = {});
  std::int16_t read_pixel(float x, float y, Here here = {});
  void draw_circle(float radius, int colour, Here here = {});
  void set_palette_entry(int attribute, std::int32_t colour, Here here = {});
  void select_memory_segment(std::uint16_t segment, Here here = {});
  void load_memory_image(std::string_view name, std::optional<std::uint16_t> offset,
                         Here here = {});

  // Sound, chance and the clock
  void play_music(std::string_view text, Here here = {});
  void play_tone(int frequency, float duration, Here here = {});
  float random_next(Here here = {});
  float random_with(float x, Here here = {});
  void reseed_random(double value, Here here = {});
  float clock_seconds(Here here = {});

  // Not an operation of the machine: the script's mark that a scene of the show begins here,
  // for the trace and the host. It changes nothing the machine does.
  void mark_scene(std::string_view name);

  // Strings
  Bytes char_as_string(int code, Here here = {});
  Bytes join_strings(std::string_view a, std::string_view b, Here here = {});

 private:
  void called(const Here& here) { site_ = here; }

  Machine& m_;
  Here site_{CallSite{}};
};

}  // namespace quib::machine
