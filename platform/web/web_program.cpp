/*
 * Builds a host, a machine on it and the machine's operations, runs the program's script on them,
 * and turns a normal end, a stop or a standard exception into a WebRun.
 */
#include "platform/web/web_program.h"

#include <exception>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/time_base.h"

namespace quib::platform {

WebRun run_web_program(const machine::HostedProgram& program, const WebSettings& settings) {
  WebRun run;
  try {
    WebHost host(settings);
    machine::Machine m(host, program.build);
    machine::Operations ops(m);
    machine::run_program(ops, program.script);
    // Read before finish(), so nothing the host does there can add to the length.
    run.end_seconds = static_cast<double>(host.now_cycles()) / machine::kTimerClockHz;
    host.finish();
  } catch (const RunStopped&) {
    run.outcome = WebOutcome::stopped;
  } catch (const std::exception& e) {
    run.outcome = WebOutcome::failed;
    run.why = e.what();
  }
  return run;
}

}  // namespace quib::platform
