#pragma once
// The steps of a mode switch that the program's end repeats to put the system's display back.
#include "machine/machine.h"

namespace quib::machine::screen {

int bios_mode_of(const DisplayMode& mode, int colour_switch);
// The record's geometry, default colours, fill, border 0 and the viewport rows 1 to rows - 1.
void take_mode_record(DisplayState& d, const DisplayMode& mode);
// The video BIOS mode set for the record in force: screen cleared, cursor home, graphics reset
// and the mode's palette loaded.
void enter_bios_mode(Machine& m, int colour_switch);
// The text cursor comes from the BIOS cursor of the new active page.
void select_pages(DisplayState& d, int active_page, int visual_page);

}  // namespace quib::machine::screen
