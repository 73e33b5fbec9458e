#pragma once
// The top of a program: runs a script on the machine and turns how it ended into the program's
// end. Nothing else catches a run-time error.
#include <functional>

#include "machine/build.h"
#include "machine/operations.h"

namespace quib::machine {

enum class ProgramOutcome {
  ended,  // the script reached end_program
  error,  // a run-time error was reported and ended the program
};

using Script = std::function<void(Operations&)>;

// A program as a back end runs it: the back end knows it only as a script for a machine of one
// build.
struct HostedProgram {
  Build build = Build::vga;
  Script script;
};

// Exit code 0 either way; the outcome tells the tools which.
ProgramOutcome run_program(Operations& ops, const Script& script);

}  // namespace quib::machine
