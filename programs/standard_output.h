#pragma once
// What a tool has printed on standard output (help, its version, a list) must have reached it:
// a full disk or a closed pipe there is a failure, said as such.
namespace quib::programs {

// Flushes standard output; `exit_code` when everything has been written, else 1 after one
// line "PROGRAM: cannot write the standard output: REASON" on standard error. The caller sets
// errno to 0 before it prints, so that the reason is that of the write that failed.
int finish_standard_output(const char* program, int exit_code);

}  // namespace quib::programs
