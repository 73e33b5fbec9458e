#pragma once
// Points, lines, boxes and pixel reads, through the per-mode PixelLayer.
#include <cstdint>

#include "machine/machine.h"

namespace quib::machine::graphics {

void set_first_point(Machine& m, std::int16_t x, std::int16_t y);
void set_first_point(Machine& m, float x, float y);
void set_second_point(Machine& m, std::int16_t x, std::int16_t y);
void set_second_point(Machine& m, float x, float y);
void plot_point(Machine& m, int colour);
void draw_line(Machine& m, int colour, int style, int shape);
std::int16_t read_pixel(Machine& m, float x, float y);

// On every real mode switch: the clip rectangle becomes the whole screen, the line style solid,
// the last point the centre; entering mode 13 loads the default colour registers.
void on_mode_change(Machine& m);
// clear_screen in a graphics mode: the graphics viewport filled with the background colour as
// a filled box, then the last point back to the centre.
void clear_graphics_viewport(Machine& m);

}  // namespace quib::machine::graphics
