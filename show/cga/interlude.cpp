#include <cstdint>

#include "show/cga/scenes.h"
#include "show/common/counted_loop.h"
#include "show/common/probe_routine.h"
#include "show/common/tunes.h"

namespace quib::show::cga {

void interlude(machine::Operations& ops, QuibcgahVariables& v) {
  ops.play_music(">>");
  // The loop leaves main_counter at 11, which the finale reads as the picture's offset.
  counted_loop(v.main_counter, 1, 10, 1, [&] { ops.play_music(kCascadeTune); });

  ops.set_first_point(std::int16_t{60}, std::int16_t{70});
  ops.set_second_point(std::int16_t{580}, std::int16_t{130});
  ops.draw_line(0, -1, 2);

  ops.move_text_cursor(1, 1);
  ops.print_line("U MAD YET HUH? ");
  probe_routine(ops, circle_in_probed_colour);
}

}  // namespace quib::show::cga
