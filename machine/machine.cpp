#include "machine/machine.h"

#include "machine/screen/display.h"
#include "machine/sound/player.h"

namespace quib::machine {

Machine::Machine(Host& host_, Build build_) : host(host_), build(build_) {
  screen::start_up(*this);
  sound::start_up(*this);  // also registers the player's stop, the first exit step
  host.attach_screen(*this);
}

}  // namespace quib::machine
