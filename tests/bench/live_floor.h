#pragma once
// The floor under a live show's figures: what a program spends that only keeps a window and a
// sound stream going as the show does, with no machine to run. An SDL window presents a
// 640 x 400 picture at a given rate, every row of it new each frame, through the live window,
// so on the path the show takes on this display (SDL's renderer in step with the display where
// the graphics card draws, else our own stretch); meanwhile 512-sample buffers of silence go
// through the live sound device (a PulseAudio server of the user's, or SDL's driver, as for the
// show).
#include <cstdint>
#include <string>

namespace quib::bench {

struct FloorRun {
  bool ran = false;
  std::string why_not;  // when it did not
  double wall_s = 0.0;
  double cpu_s = 0.0;       // of the whole process
  std::int64_t sleeps = 0;  // voluntary context switches of the whole process
  std::int64_t frames_shown = 0;
};

// Runs for `seconds`, presenting `pictures_per_s` pictures a second.
FloorRun run_live_floor(double pictures_per_s, double seconds);

}  // namespace quib::bench
