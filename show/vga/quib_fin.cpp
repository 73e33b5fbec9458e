#include "show/vga/quib_fin.h"

#include "show/vga/crash_screen.h"
#include "show/vga/greeting_table.h"

namespace quib::show {

void run_quib_fin(machine::Operations& ops) {
  const GreetingTable greetings = fill_greeting_table();
  ops.set_screen_mode(13);
  (void)greetings;
  crash_screen(ops);
  ops.end_program();
}

}  // namespace quib::show
