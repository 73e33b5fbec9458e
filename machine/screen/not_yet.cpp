// Placeholders for the screen and text operations still to be written; each file that
// implements one removes it from here.
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "machine/screen/error_report.h"
#include "machine/screen/text_output.h"

namespace quib::machine::screen {

// Does nothing, so the display keeps the default values of DisplayState: mode 0, 80 columns,
// cursor at row 1, column 1.
void start_up(Machine&) {}
// The exception carries the operation's name, which tells the caller which one was reached.
void set_screen_mode(Machine&, Arg, Arg, Arg, Arg) { throw NotAvailableYet("set_screen_mode"); }
void first_screen_use(Machine&) {}
// Does its full work: appending keeps the order of registration, in which the exit steps must run.
void register_exit_step(Machine& m, ExitStep step) { m.exit_steps.push_back(std::move(step)); }
void run_exit_sequence(Machine&, int) { throw NotAvailableYet("run_exit_sequence"); }
// Declared [[noreturn]], which the throw satisfies; an empty body would not.
void end_program(Machine&) { throw NotAvailableYet("end_program"); }
void move_text_cursor(Machine&, Arg, Arg, Arg, Arg, Arg) { throw NotAvailableYet("move_text_cursor"); }
void print_text(Machine&, std::string_view) { throw NotAvailableYet("print_text"); }
void print_line(Machine&, std::string_view) { throw NotAvailableYet("print_line"); }
void set_text_colour(Machine&, Arg, Arg, Arg) { throw NotAvailableYet("set_text_colour"); }
void clear_screen(Machine&, Arg) { throw NotAvailableYet("clear_screen"); }
void put_char(Machine&, std::uint8_t) { throw NotAvailableYet("put_char"); }
void line_end(Machine&) { throw NotAvailableYet("line_end"); }
void scroll_text_viewport(Machine&) { throw NotAvailableYet("scroll_text_viewport"); }
std::string report_text(const Machine&, int, CallSite) { throw NotAvailableYet("report_text"); }
void report_run_time_error(Machine&, const RunTimeError&, CallSite) {
  throw NotAvailableYet("report_run_time_error");
}
// Returns at once, without a prompt or a wait.
void error_key_wait(Machine&) {}

}  // namespace quib::machine::screen

namespace quib::machine {
// Ignores the blink phase and returns a default ScreenPicture.
platform::ScreenPicture Machine::picture(bool) const { return {}; }
}  // namespace quib::machine
