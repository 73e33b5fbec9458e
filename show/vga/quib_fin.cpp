/*
 * Runs the scenes in a fixed order on one QuibFinVariables, so counters and the greeting table
 * outlive each scene; the crash screen needs only the machine operations.
 */
#include "show/vga/quib_fin.h"

#include "show/common/crash_screen.h"
#include "show/vga/scenes.h"

namespace quib::show {

void run_quib_fin(machine::Operations& ops) {
  vga::QuibFinVariables v;
  v.greetings = vga::fill_greeting_table();
  ops.mark_scene("opening");
  ops.set_screen_mode(13);
  vga::opening(ops, v);
  vga::greeting_cycle(ops, v);
  ops.mark_scene("interlude");
  vga::interlude(ops, v);
  ops.mark_scene("picture fade");
  vga::picture_fade(ops, v);
  ops.mark_scene("crash screen");
  crash_screen(ops);
  ops.end_program();
}

}  // namespace quib::show
