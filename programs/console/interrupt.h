#pragma once
// Ctrl+C or SIGTERM in the console: the temporary file of its WAV is removed as the signal
// comes, so that nothing is left behind however the console is waiting (for a line of input,
// in a move of virtual time); it then stops before its next command or in the move of time it
// is in, and quib-machine exits 128 + the signal. A second signal ends it at once.
#include <filesystem>

namespace quib::programs {

// Thrown from the moves of time once the signal has come.
struct ConsoleInterrupted {};

// Catches SIGINT and SIGTERM. A read of standard input that waits is broken off by the signal,
// not resumed.
void catch_console_interrupt();
// The file to remove when the signal comes (or at once, if it has come already).
void remove_on_interrupt(const std::filesystem::path& temporary);
bool console_interrupted();
// 128 + the signal that came.
int console_interrupted_exit_code();

}  // namespace quib::programs
