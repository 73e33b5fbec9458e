#pragma once
// The opening: the credits title cascading down the screen a row per tune, scrolled away,
// "HALP" magnified by the probe routine, the party line, and the reseeding from the clock.
#include "machine/operations.h"
#include "show/vga/script_variables.h"

namespace quib::show {

void opening(machine::Operations& ops, QuibFinVariables& v);

}  // namespace quib::show
