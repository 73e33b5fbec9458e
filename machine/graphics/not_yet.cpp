// Placeholders for the graphics operations still to be written; each file that implements one
// removes it from here.
#include "machine/graphics/circles.h"
#include "machine/graphics/palette.h"
#include "machine/graphics/picture_file.h"
#include "machine/graphics/points.h"
#include "machine/run_time_error.h"

namespace quib::machine::graphics {

// The setters throw before touching the cursor, so no pending point is recorded and the arguments
// go unused.
void set_first_point(Machine&, std::int16_t, std::int16_t) { throw NotAvailableYet("set_first_point"); }
void set_first_point(Machine&, float, float) { throw NotAvailableYet("set_first_point"); }
void set_second_point(Machine&, std::int16_t, std::int16_t) { throw NotAvailableYet("set_second_point"); }
void set_second_point(Machine&, float, float) { throw NotAvailableYet("set_second_point"); }
void plot_point(Machine&, int) { throw NotAvailableYet("plot_point"); }
void draw_line(Machine&, int, int, int) { throw NotAvailableYet("draw_line"); }
std::int16_t read_pixel(Machine&, float, float) { throw NotAvailableYet("read_pixel"); }
// Returns quietly instead of throwing, so a mode switch that calls it can carry on; the clip
// rectangle, last point and line pattern keep their values.
void on_mode_change(Machine&) {}
void clear_graphics_viewport(Machine&) {}
void draw_circle(Machine&, float, int) { throw NotAvailableYet("draw_circle"); }
// Hands out 256 all-zero registers, that is, black. The table is static, so the returned reference
// stays valid after the call.
const std::array<ColourRegister, 256>& default_palette() {
  static const std::array<ColourRegister, 256> none{};
  return none;
}
// Leaves both the palette and palette_version as they are.
void load_default_palette(Machine&) {}
void set_palette_entry(Machine&, int, std::int32_t) { throw NotAvailableYet("set_palette_entry"); }
void select_memory_segment(Machine&, std::uint16_t) { throw NotAvailableYet("select_memory_segment"); }
// Throws before the host is asked to open anything.
void load_memory_image(Machine&, std::string_view, std::optional<std::uint16_t>) {
  throw NotAvailableYet("load_memory_image");
}

}  // namespace quib::machine::graphics
