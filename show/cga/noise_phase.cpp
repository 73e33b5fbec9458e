/*
 * Plots one point, then from the top left corner alternates 2000 random tones with 2000 letters,
 * taking one random number a pass.
 */
#include <cstdint>

#include "show/cga/scenes.h"
#include "show/common/counted_loop.h"

namespace quib::show::cga {

void noise_phase(machine::Operations& ops, QuibcgahVariables& v) {
  ops.set_first_point(std::int16_t{10}, std::int16_t{10});
  ops.plot_point(1);
  ops.move_text_cursor(1, 1);
  counted_loop(v.noise_counter, 1, 2000, 1, [&] {
    ops.play_tone(round_to_integer(next_random(ops) * 800 + 38), kOneTenth);
    ops.print_text("X");
  });
}

}  // namespace quib::show::cga
