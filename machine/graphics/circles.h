#pragma once
#include "machine/machine.h"

namespace quib::machine::graphics {

// The outline of a circle about the first point, its vertical radius scaled by the mode's aspect.
void draw_circle(Machine& m, float radius, int colour);

}  // namespace quib::machine::graphics
