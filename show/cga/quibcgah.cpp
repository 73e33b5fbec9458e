/*
 * Runs the scenes in order on one set of variables, as the finale reads the counter left by the
 * interlude.
 */
#include "show/cga/quibcgah.h"

#include "show/cga/scenes.h"

namespace quib::show {

void run_quibcgah(machine::Operations& ops) {
  cga::QuibcgahVariables v;
  ops.mark_scene("opening");
  cga::opening(ops, v);
  cga::greeting_cycle(ops, v);
  ops.mark_scene("interlude");
  cga::interlude(ops, v);
  ops.mark_scene("finale");
  cga::finale(ops, v);
}

}  // namespace quib::show
