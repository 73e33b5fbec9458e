/*
 * Draws a small circle around the current first point, whatever value the probe passes in.
 */
#include "show/vga/scenes.h"

namespace quib::show::vga {

void circle_in_random_colour(machine::Operations& ops, Single) {
  const Single radius = single(next_random(ops) * 3);
  const int colour = round_to_integer(next_random(ops) * 180);
  ops.draw_circle(radius, colour);
}

}  // namespace quib::show::vga
