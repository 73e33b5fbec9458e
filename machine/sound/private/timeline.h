#pragma once
// The one virtual timeline: tick periods of 2048 timer cycles. Waits step it here, cheaply,
// and tell the host once where time has got to.
#include "machine/machine.h"
#include "machine/run_time_error.h"
#include "machine/time_base.h"

namespace quib::machine::sound {

// One tick period passes: the player ticks if it runs, and the chain counter that calls the
// system clock handler every 32nd period counts on whether it runs or not.
void step_period(Machine& m);
// `periods` tick periods pass, the idle ones at once.
void pass_periods(Machine& m, std::int64_t periods);

bool queue_full(const Machine& m);

// Time passes period by period while `waiting()` holds. A wait the stopped player can never
// end throws WaitsForever before anything has moved.
template <class Condition>
void wait_while(Machine& m, Condition waiting) {
  if (!waiting()) return;
  while (waiting()) {
    if (!m.sound.player.running) throw WaitsForever();
    step_period(m);
  }
  m.host.advance_to(cycles_of_ticks(m.sound.tick));
}

}  // namespace quib::machine::sound
