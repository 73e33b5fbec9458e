#pragma once
// The scenes of QUIB_FIN in the 256-colour mode 13, in the order the show runs them.
#include "machine/operations.h"
#include "show/vga/script_variables.h"

namespace quib::show::vga {

// The credits title cascading down the screen a row per tune, scrolled away, "HALP" magnified by
// the probe routine, the party line, and the reseeding from the clock.
void opening(machine::Operations& ops, QuibFinVariables& v);
// 4 cycles of 6 greeting turns, each cycle closed by a noise phase. A turn greets the next table
// entry, writes the slogan, scatters circles while tones rise with the circle counter, writes the
// slogan again and plays the theme tune. The noise phase puts a marker pixel, then 2000 steps of
// a random tone and a glyph 1 in a random colour, written one row above or below the one before
// (codes 30 and 31 move the cursor up and down), so the glyphs wander in a random walk.
void greeting_turn(machine::Operations& ops, QuibFinVariables& v);
void noise_phase(machine::Operations& ops, QuibFinVariables& v);
void greeting_cycle(machine::Operations& ops, QuibFinVariables& v);
// The cascade tune ten times, a black box over the middle of the screen, "UMADBRO?" magnified by
// the probe routine's second run, and a tune.
void interlude(machine::Operations& ops, QuibFinVariables& v);
// "raw.raw" loaded straight into the mode-13 video memory, every colour register turned to a red
// whose brightness grows with its number while a tone sounds for each, then 1000 tones in a
// widening band. The crash screen follows.
void picture_fade(machine::Operations& ops, QuibFinVariables& v);

// QUIB_FIN's scan circle: radius random x 3, then colour random x 180 (two random numbers).
void circle_in_random_colour(machine::Operations& ops, Single probe_value);

}  // namespace quib::show::vga
