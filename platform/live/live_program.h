#pragma once
// A program of the machine on the live host: the window and the sound device on the main
// thread, the program's simulation on its own, its end through the exit sequence however it
// comes.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/program.h"
#include "platform/live/pacer.h"
#include "platform/live/window_icon.h"

namespace quib::platform {

// Seeks whose first picture reached the window: how long from the key to that picture.
struct SeekStats {
  std::int64_t count = 0;
  double last_ms = 0.0;
  double max_ms = 0.0;
  std::vector<double> each_ms;  // in the order of the requests
};

struct LiveRun {
  int exit_code = 0;            // 0 however the show ended; 1 without a display
  double first_frame_ms = 0.0;  // from the call to the first picture presented
  bool silent = false;          // no sound device: paced by the clock
  PacerStats sound;
  SeekStats seeks;
  // Where the time went: the run from start to end, and the processor time of the simulation
  // thread and of the window's thread (the sound output's, SDL's and the graphics driver's own
  // threads aside), with how often each of the two went to sleep (voluntary context switches).
  double wall_s = 0.0;
  double simulation_cpu_s = 0.0;
  double window_cpu_s = 0.0;
  std::int64_t simulation_sleeps = 0;
  std::int64_t window_sleeps = 0;
  std::int64_t frames_shown = 0;  // pictures presented on the window
};

// Where the program's console is. A program started from a desktop menu inherits whatever
// the session made of standard input and output (often a log file), so there the window is
// the console whatever they are.
enum class Console {
  standard_streams,  // a redirected input or output takes the console's part
  window,            // the window shows the text and takes the keys
};

// The program, and how the desktop shows it.
struct LiveProgram : machine::HostedProgram {
  Console console = Console::standard_streams;
  // How the desktop joins the window to its entry: the X11 class and Wayland app id (the
  // desktop entry's id), and the icon. Empty: SDL's own choice, and no icon.
  std::string app_id;
  WindowIcon icon;
};

// Runs the program in a window with sound, as the PC would run it.
LiveRun run_live_program(const LiveProgram& program);

}  // namespace quib::platform
