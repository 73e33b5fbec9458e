#include "show/cga/quibcgah.h"

#include "show/cga/scenes.h"

namespace quib::show {

void run_quibcgah(machine::Operations& ops) {
  cga::QuibcgahVariables v;
  cga::opening(ops, v);
  cga::greeting_cycle(ops, v);
  cga::interlude(ops, v);
  cga::finale(ops, v);
}

}  // namespace quib::show
