#include "platform/live/simulation.h"

#include <SDL.h>

#include <exception>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/screen/display.h"
#include "platform/live/end_signals.h"
#include "platform/live/thread_usage.h"

namespace quib::platform {

namespace {

// Once the program has ended nothing waits on the sound any more, and the window's thread,
// which sleeps long while paused, may be woken through the display.
void wake_the_window() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

}  // namespace

void Simulation::run() {
  // The simulation feeds the sound device, which must never run dry: it asks for the
  // priority of a sound thread (granted where the system allows it, else ignored).
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
  try {
    // A seek drops the machine and runs the program again from its start.
    while (true) {
      try {
        run_once();
        break;
      } catch (const SeekRequested&) {
        host.begin_replay();
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  cpu_s = thread_cpu_s();
  sleeps = thread_sleeps();
  done.store(true);
  EndSignals::simulation_ended();
  wake_the_window();
}

void Simulation::run_once() {
  machine::Machine m(host, program.build);
  machine::Operations ops(m);
  try {
    machine::run_program(ops, program.script);
  } catch (const HostClosed&) {
    // Told to end: the script is unwound, and the program ends as end_program ends it.
    machine::screen::run_exit_sequence(m, 0);
  }
  host.finish();
}

}  // namespace quib::platform
