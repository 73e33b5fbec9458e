/*
 * Steps a trace reader through the calls that put up the crash screen, in strict order from the
 * switch to text mode to the program's end.
 */
#include "crash_screen_check.h"

#include <string>

#include "show/common/crash_screen.h"

namespace quib::test {

void read_crash_screen(TraceReader& r) {
  using nlohmann::json;
  r.next("set_screen_mode", json::array({0}));
  r.next("clear_screen", json::array());
  r.next("set_text_colour", json::array({20}));
  r.next("print_line", json::array({std::string(show::kCrashBorder)}));
  r.next("set_text_colour", json::array({4}));
  r.next("print_line", json::array({std::string(show::kCrashFirstMessage)}));
  r.next("print_line", json::array({std::string(show::kCrashSecondMessage)}));
  r.next("set_text_colour", json::array({20}));
  r.next("print_line", json::array({std::string(show::kCrashBorder)}));
  // The empty line moves the cursor from row 5 to row 6, below the four printed rows.
  r.next("print_line", json::array({""}));
  r.next("end_program", json::array());
}

}  // namespace quib::test
