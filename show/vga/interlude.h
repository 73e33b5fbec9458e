#pragma once
// The interlude after the fourth cycle: the cascade tune ten times, a black box over the middle
// of the screen, "UMADBRO?" magnified by the probe routine's second run, and a tune.
#include "machine/operations.h"
#include "show/vga/script_variables.h"

namespace quib::show {

void interlude(machine::Operations& ops, QuibFinVariables& v);

}  // namespace quib::show
