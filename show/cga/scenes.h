#pragma once
// The scenes of QUIBCGAH in the two-colour mode 2, in the order the show runs them.
#include "machine/operations.h"
#include "show/cga/script_variables.h"

namespace quib::show::cga {

// Mode 2, the title sliding right a tune per step, scrolled away, "MAK IT STP PLZ" magnified by
// the probe routine, the party line, the reseeding.
void opening(machine::Operations& ops, QuibcgahVariables& v);
// 3 cycles of 4 greeting turns, each cycle closed by a noise phase of 2000 "X".
void greeting_turn(machine::Operations& ops, QuibcgahVariables& v);
void noise_phase(machine::Operations& ops, QuibcgahVariables& v);
void greeting_cycle(machine::Operations& ops, QuibcgahVariables& v);
// The cascade tune ten times (leaving main_counter at 11), the black box, the taunt, the probe
// routine's second run.
void interlude(machine::Operations& ops, QuibcgahVariables& v);
// "snor" loaded at the offset main_counter still holds, a tune, 2000 rising tones, the crash
// screen in 80 columns, the end.
void finale(machine::Operations& ops, QuibcgahVariables& v);

// QUIBCGAH's scan circle: radius random x 3 (one random number) in the colour read at the pixel.
void circle_in_probed_colour(machine::Operations& ops, Single probe_value);

}  // namespace quib::show::cga
