/*
 * Draws one circle round the point that the caller has just set.
 */
#include "show/cga/scenes.h"

namespace quib::show::cga {

void circle_in_probed_colour(machine::Operations& ops, Single probe_value) {
  ops.draw_circle(single(next_random(ops) * 3), round_to_integer(probe_value));
}

}  // namespace quib::show::cga
