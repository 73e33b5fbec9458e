#pragma once
// A show program on the live host: the window and the sound device on the main thread, the
// show's simulation on its own, the program's end through the exit sequence however it comes.
#include <cstdint>
#include <string_view>

#include "platform/live/pacer.h"

namespace quib::platform {

struct LiveRun {
  int exit_code = 0;                 // 0 however the show ended; 1 without a display
  double first_frame_ms = 0.0;       // from the call to the first picture presented
  bool silent = false;               // no sound device: paced by the clock
  PacerStats sound;
  // Where the time went: the run from start to end, and the processor time of the simulation
  // thread and of the window's thread (SDL's and the graphics driver's own threads aside).
  double wall_s = 0.0;
  double simulation_cpu_s = 0.0;
  double window_cpu_s = 0.0;
};

// Runs the show of that name ("vga" or "cga") as its program does.
LiveRun run_live_show(std::string_view show_name);

}  // namespace quib::platform
