#pragma once
// Text output on the grid of character cells, in all three modes.
#include <cstdint>
#include <string_view>

#include "machine/screen/display.h"

namespace quib::machine::screen {

void move_text_cursor(Machine& m, Arg row, Arg column = {}, Arg visible = {}, Arg start_line = {},
                      Arg stop_line = {});
void print_text(Machine& m, std::string_view text);
void print_line(Machine& m, std::string_view text);
void set_text_colour(Machine& m, Arg foreground, Arg background = {}, Arg border = {});
void clear_screen(Machine& m, Arg kind = {});

// One character code to the screen (or to standard output when it is redirected).
void put_char(Machine& m, std::uint8_t code);
void line_end(Machine& m);
void scroll_text_viewport(Machine& m);

}  // namespace quib::machine::screen
