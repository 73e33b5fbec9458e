#pragma once
// The picture fade: "raw.raw" loaded straight into the mode-13 video memory, every colour
// register turned to a red whose brightness grows with its number while a tone sounds for each,
// then 1000 tones in a widening band.
#include "machine/operations.h"
#include "show/vga/script_variables.h"

namespace quib::show {

void picture_fade(machine::Operations& ops, QuibFinVariables& v);

}  // namespace quib::show
