#pragma once
// The greeting cycle: 4 cycles of 6 greeting turns, each cycle closed by a noise phase. A turn
// greets the next table entry, writes the slogan, scatters circles while tones rise with the
// circle counter, writes the slogan again and plays the theme tune.
#include "machine/operations.h"
#include "show/vga/script_variables.h"

namespace quib::show {

void greeting_turn(machine::Operations& ops, QuibFinVariables& v);
void greeting_cycle(machine::Operations& ops, QuibFinVariables& v);

}  // namespace quib::show
