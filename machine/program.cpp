#include "machine/program.h"

#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "machine/screen/error_report.h"
#include "machine/trace.h"

namespace quib::machine {

ProgramOutcome run_program(Operations& ops, const Script& script) {
  Machine& m = ops.machine();
  try {
    script(ops);
    // A script always ends in end_program; one that returns ends the same way.
    screen::end_program(m);
  } catch (const ProgramEnded&) {
    return ProgramOutcome::ended;
  } catch (const RunTimeError& e) {
    if (m.trace != nullptr) m.trace->error(m.now_ticks(), e.number(), e.what());
    screen::report_run_time_error(m, e, e.where().value_or(ops.last_call_site()));
    return ProgramOutcome::error;
  }
  return ProgramOutcome::ended;
}

}  // namespace quib::machine
