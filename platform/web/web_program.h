#pragma once
// A program of the machine on the browser back end: the simulation on the page's main thread,
// its end through the exit sequence.
#include <string>

#include "machine/program.h"
#include "platform/web/web_host.h"

namespace quib::platform {

enum class WebOutcome {
  ended,    // the program ran to its end (an error report ends it too) and was heard out
  stopped,  // the page stopped the run before its end
  failed,   // the program could not run; `why` says why
};

struct WebRun {
  WebOutcome outcome = WebOutcome::ended;
  std::string why;
  double end_seconds = 0.0;  // the program's length in virtual time
};

// Runs the program on the page; returns once it has ended and its sound has been heard.
WebRun run_web_program(const machine::HostedProgram& program, const WebSettings& settings);

}  // namespace quib::platform
