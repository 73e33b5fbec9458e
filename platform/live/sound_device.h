#pragma once
// A sound output as the pacer sees it: the device that asks for sound (SoundFeed) and that
// the pacer starts, pauses, drains and closes (SoundDevice). Behind it are SDL's device and a
// PulseAudio server of our own.
#include <cstddef>
#include <cstdint>

namespace quib::platform {

// What the device asks of the pacer, on the device's own thread.
class SoundFeed {
 public:
  virtual ~SoundFeed() = default;
  // `ahead_samples`: what the device held before this buffer, unheard; -1 for its fixed
  // latency. A device that must be handed `count` samples (`whole`) gets silence for what the
  // ring lacks, a shortfall; a sound server is handed only what the ring has, and says itself
  // when it runs out. Returns how many samples were handed.
  virtual std::size_t fill(std::int16_t* out, std::size_t count, int ahead_samples, bool whole) = 0;
  // The sound server played silence for want of sound: a shortfall, as in fill.
  virtual void ran_out() = 0;
  // How many samples the server still held, by its own count, when it was last asked.
  virtual void held(int samples) = 0;
  // The server asked for nothing for a long while, or the program was stopped.
  virtual void resumed() = 0;
  // The server has gone: from now on the clock paces the show, silent.
  virtual void lost() = 0;
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  virtual int rate_hz() const = 0;
  virtual int buffer_samples() const = 0;
  // From a fill to the speaker, when the device does not say at each fill.
  virtual int latency_samples() const = 0;

  // Plays what the feed gives from now on (silence until then).
  virtual void start() = 0;
  // Pausing stops the sound within a device buffer; `running`: the device has been started.
  virtual void set_paused(bool paused, bool running) = 0;
  // Whether a pause keeps the device's own sound unheard until the resume (a corked stream):
  // the playhead then stands still for as long.
  virtual bool pause_holds_playhead() const = 0;
  // Any thread: the lead grew by `samples` past its least (0 once back there).
  virtual void lead_grown(int samples) { (void)samples; }
  // Any thread: the ring has more sound to fill with.
  virtual void sound_added() {}
  // Plays out what the device holds; false where it cannot tell when it has (then the
  // playhead does), else played_out() says so.
  virtual bool play_out() { return false; }
  virtual bool played_out() const { return true; }
  // Any thread: sound follows after all (a seek from the end back into the show).
  virtual void keep_playing() {}
  // Closes the device, waiting for its thread at most `timeout_ns`; false, with the device
  // left open, where that thread is held by a sound server that has stopped answering.
  virtual bool close_within(std::int64_t timeout_ns) = 0;
};

}  // namespace quib::platform
