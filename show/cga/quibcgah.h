#pragma once
// QUIBCGAH, the CGA build of the show.
#include "machine/operations.h"

namespace quib::show {

void run_quibcgah(machine::Operations& ops);

}  // namespace quib::show
