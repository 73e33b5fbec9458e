#include "show/vga/quib_fin.h"

#include "show/common/crash_screen.h"
#include "show/vga/greeting_cycle.h"
#include "show/vga/interlude.h"
#include "show/vga/opening.h"
#include "show/vga/picture_fade.h"
#include "show/vga/script_variables.h"

namespace quib::show {

void run_quib_fin(machine::Operations& ops) {
  QuibFinVariables v;
  v.greetings = fill_greeting_table();
  ops.mark_scene("opening");
  ops.set_screen_mode(13);
  opening(ops, v);
  greeting_cycle(ops, v);
  ops.mark_scene("interlude");
  interlude(ops, v);
  ops.mark_scene("picture fade");
  picture_fade(ops, v);
  ops.mark_scene("crash screen");
  crash_screen(ops);
  ops.end_program();
}

}  // namespace quib::show
