#pragma once
// The probe routine: whatever is lit in the rectangle (0, 0) to (110, 8) becomes a field of
// small circles centred at (4x + 90, 3y + 90), four layers deep, with a random tone after every
// scanned row; then the rectangle is blanked, a tune plays and a falling sweep of tones punches
// black holes into the enlarged picture.
#include "machine/operations.h"
#include "show/common/script_numbers.h"

namespace quib::show {

// Draws the circle for a lit pixel at the centre just set. This is where the two builds part:
// the VGA build draws it in a random colour, the CGA build in the colour it read; each script
// has its own (circle_in_random_colour, circle_in_probed_colour).
using ScanCircle = void (*)(machine::Operations& ops, Single probe_value);

void probe_routine(machine::Operations& ops, ScanCircle scan_circle);

}  // namespace quib::show
