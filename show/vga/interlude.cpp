#include <cstdint>

#include "show/common/counted_loop.h"
#include "show/common/probe_routine.h"
#include "show/common/tunes.h"
#include "show/vga/scenes.h"

namespace quib::show::vga {

void interlude(machine::Operations& ops, QuibFinVariables& v) {
  ops.play_music(">>");
  counted_loop(v.main_counter, 1, 10, 1, [&] { ops.play_music(kCascadeTune); });

  // In mode 13 the part of the box beyond x 319 is clipped away.
  ops.set_first_point(std::int16_t{60}, std::int16_t{70});
  ops.set_second_point(std::int16_t{580}, std::int16_t{130});
  ops.draw_line(0, -1, 2);

  ops.move_text_cursor(1, 1);
  ops.set_text_colour(15);
  ops.print_line("UMADBRO?");
  probe_routine(ops, circle_in_random_colour);
  ops.play_music("<<<>c<g8g8g#g<g>b>c");
}

}  // namespace quib::show::vga
