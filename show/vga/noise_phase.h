#pragma once
// The noise phase that closes each cycle: a marker pixel, then 2000 steps of a random tone and a
// glyph 1 in a random colour, written one row above or below the one before (codes 30 and 31
// move the cursor up and down), so the glyphs wander over the screen in a random walk.
#include "machine/operations.h"
#include "show/vga/script_variables.h"

namespace quib::show {

void noise_phase(machine::Operations& ops, QuibFinVariables& v);

}  // namespace quib::show
