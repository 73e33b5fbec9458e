#pragma once
// Display modes and the program's end.
#include <optional>

#include "machine/machine.h"

namespace quib::machine::screen {

using Arg = std::optional<int>;  // an optional 16-bit integer argument

// Program start: records the host's display (an 80 x 25 colour text screen, cursor at row 1,
// column 1) as the StartupDisplay and adopts it, without touching the screen.
void start_up(Machine& m);

// The record of a mode as this build carries it; `columns` picks the width of mode 0.
const DisplayMode* find_mode(Build build, int number, int columns);

void set_screen_mode(Machine& m, Arg mode, Arg colour_switch = {}, Arg active_page = {},
                     Arg visual_page = {});

// The first screen operation of any kind runs this once before it does its work.
void first_screen_use(Machine& m);

void register_exit_step(Machine& m, ExitStep step);
// The exit sequence: exit steps, the error key wait, the display put back. Runs once.
void run_exit_sequence(Machine& m, int error_number);
// Closes files, runs the exit sequence with 0, then throws ProgramEnded.
[[noreturn]] void end_program(Machine& m);

}  // namespace quib::machine::screen
