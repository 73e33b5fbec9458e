#include "show/cga/quibcgah.h"

#include "show/vga/crash_screen.h"

namespace quib::show {

void run_quibcgah(machine::Operations& ops) {
  ops.set_screen_mode(2);
  crash_screen(ops);
  ops.end_program();
}

}  // namespace quib::show
