// The program's end: the exit steps, the error key wait and the system's display put back.
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "machine/screen/error_report.h"
#include "machine/screen/private/display_switch.h"
#include "machine/screen/private/video_services.h"
#include "machine/trace.h"

namespace quib::machine::screen {

namespace {

void restore_display(Machine& m) {
  DisplayState& d = m.display;
  const StartupDisplay& s = d.startup;
  d.page_cursors[static_cast<std::size_t>(d.active_page)] = hardware_cursor(d);
  if (d.mode.number != s.mode || d.colour_switch != s.colour_switch ||
      d.mode.columns != s.columns || d.mode.rows != s.rows) {
    // Setting the system's mode again clears the screen.
    take_mode_record(d, *find_mode(m.build, s.mode, s.columns));
    enter_bios_mode(m, s.colour_switch);
  } else {
    ++m.palette_version;  // the palette of the system's mode, loaded again
  }
  select_pages(d, s.active_page, s.visual_page);
  d.cursor_shape = s.cursor_shape;
  d.cursor_visible = true;
}

}  // namespace

void register_exit_step(Machine& m, ExitStep step) { m.exit_steps.push_back(std::move(step)); }

void run_exit_sequence(Machine& m, int error_number) {
  if (m.ended) return;
  m.ended = true;
  if (m.on_exit_sequence) m.on_exit_sequence();
  if (m.trace != nullptr) m.trace->end(m.now_ticks(), error_number != 0);
  for (const ExitStep& step : m.exit_steps) step();
  if (error_number != 0) error_key_wait(m);
  if (m.display.screen_used) restore_display(m);
}

void end_program(Machine& m) {
  // No file is open here: picture loads close their file themselves.
  run_exit_sequence(m, 0);
  throw ProgramEnded{0};
}

}  // namespace quib::machine::screen
