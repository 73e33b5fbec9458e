#include <cstdint>

#include "show/common/counted_loop.h"
#include "show/vga/scenes.h"

namespace quib::show::vga {

void noise_phase(machine::Operations& ops, QuibFinVariables& v) {
  ops.set_first_point(std::int16_t{10}, std::int16_t{10});
  ops.plot_point(1);
  ops.move_text_cursor(1, 1);
  counted_loop(v.noise_counter, 1, 2000, 1, [&] {
    ops.play_tone(round_to_integer(next_random(ops) * 800 + 38), kOneTenth);
    ops.set_text_colour(round_to_integer(next_random(ops) * 255));
    // A random number up to 0.5 gives code 30 (cursor up; 30.5 rounds to even), above it 31 (down).
    ops.print_text(ops.char_as_string(round_to_integer(ext(ops.random_with(100)) + 30)));
    ops.print_text(ops.char_as_string(1));
  });
}

}  // namespace quib::show::vga
