#pragma once
// The run-time error report: one line on the console, the key wait, the exit sequence.
#include "machine/machine.h"
#include "machine/run_time_error.h"

namespace quib::machine::screen {

// "<message> in module <MODULE> at address SSSS:OOOO", the line that the report writes.
std::string report_text(const Machine& m, int number, CallSite site);

// Writes the report through the console, then runs the exit sequence with the error's number.
void report_run_time_error(Machine& m, const RunTimeError& error, CallSite site);

// The key wait of the exit sequence after an error (nothing when input or output is redirected).
void error_key_wait(Machine& m);

}  // namespace quib::machine::screen
