#pragma once
// QUIB_FIN, the VGA build of the show.
#include "machine/operations.h"

namespace quib::show {

void run_quib_fin(machine::Operations& ops);

}  // namespace quib::show
