#pragma once
// The live clock: what turns the simulation's virtual time into real time. The simulation
// thread hands it the sound of each stretch of virtual time and is held back until it may go
// on; the window's thread asks it which virtual moment is being heard now, to show the picture
// of that moment. With a sound device, the device is the clock; without one, the monotonic
// clock is.
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/live/wakeup.h"

namespace quib::platform {

struct PacerStats {
  std::int64_t shortfalls = 0;  // device buffers that the sound ran short of, filled with silence
  std::int64_t latency_count = 0;  // tones whose way out was timed, from a second after the start
  double latency_max_ms = 0.0;     // from the tone queued to its first sample leaving the callback
  double latency_mean_ms = 0.0;
  double lead_ms = 0.0;       // sound made ahead of the device at the end
  double lead_most_ms = 0.0;  // the most it was made ahead
};

class Pacer {
 public:
  virtual ~Pacer() = default;

  virtual int sample_rate_hz() const = 0;

  // Simulation thread. `samples` is the sound up to virtual time `cycle`; returns when the
  // simulation may go on to later moments, or at once once `stop` is set.
  virtual void play(std::span<const std::int16_t> samples, std::int64_t cycle,
                    const std::atomic<bool>& stop) = 0;
  // Simulation thread: the sound is complete up to `cycle` and nothing follows; returns once
  // it has been heard (or at once once `stop` is set).
  virtual void end(std::int64_t cycle, const std::atomic<bool>& stop) = 0;
  // Simulation thread: a tone is queued now, at virtual time `cycle`; the pacer may time how
  // long its sound takes to come out.
  virtual void tone_queued(std::int64_t cycle) { (void)cycle; }

  // Any thread, also a signal handler: silence from now on.
  virtual void cut() = 0;

  // Window thread: the virtual moment being heard (or, silent, shown) now.
  virtual std::int64_t playhead_cycles() const = 0;

  // Seeking, on the simulation thread. From `seek_begins` the sound not yet heard is dropped
  // and the device plays silence, which counts as no shortfall; after `seek_ends` the next
  // sample given to play() is sample `first_sample` of the run, heard at virtual time `cycle`
  // (or the first just after it), and the playhead stands at `cycle` until it is heard.
  virtual void seek_begins() = 0;
  // Any thread: a seek is on its way, and the simulation has stopped filling the sound.
  virtual void seek_asked() {}
  virtual void seek_ends(std::int64_t cycle, std::int64_t first_sample) = 0;
  // Window thread: pausing holds the playhead and stops the sound within a device buffer;
  // resuming goes on with the very next sample.
  virtual void set_paused(bool paused) = 0;

  virtual PacerStats stats() const { return {}; }
};

}  // namespace quib::platform
