// The run-time error report: its one line on the console, then the program's end.
#include "machine/screen/error_report.h"

#include <string>

#include "machine/screen/display.h"
#include "machine/screen/private/console_output.h"

namespace quib::machine::screen {

std::string report_text(const Machine& m, int number, CallSite site) {
  std::string line(error_message(number));
  line += " in module ";
  line += module_name(m.build);
  line += " at address ";
  line += site.text();
  return line;
}

// The report is written before the exit sequence, because restoring the display can clear the
// screen. The host gets the bare line, the console the same line between line ends.
void report_run_time_error(Machine& m, const RunTimeError& error, CallSite site) {
  m.error_number = error.number();
  const std::string line = report_text(m, error.number(), site);
  m.host.report_line(line);
  console_write(m, "\r\n" + line + "\r\n");
  run_exit_sequence(m, error.number());
}

// Returns before the prompt when redirected, so such a run never blocks here. run_exit_sequence
// calls this before restore_display, leaving the report readable until a key comes.
void error_key_wait(Machine& m) {
  if (m.display.output_redirected || m.host.stdin_redirected()) return;
  console_write(m, "\r\nHit any key to return to system");
  m.host.wait_for_key();
  console_write(m, "\r\n");
}

}  // namespace quib::machine::screen
