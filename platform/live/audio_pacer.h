#pragma once
// Pacing by the sound device, the one real clock: the simulation's samples go into a ring
// that the device's callback empties, and the simulation sleeps while the ring holds its lead
// (a device buffer and a half, more on a machine too busy for that). The callback never waits:
// when the ring runs short it plays silence and counts the shortfall. A sound server that goes
// away leaves the show to the clock, silent.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/live/clock_pacer.h"
#include "platform/live/latency_probe.h"
#include "platform/live/pacer.h"
#include "platform/live/playhead.h"
#include "platform/live/sample_ring.h"
#include "platform/live/sound_device.h"
#include "platform/live/sound_lead.h"
#include "platform/live/time_units.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

class AudioPacer : public Pacer, private SoundFeed {
 public:
  // Opens the default sound device: a PulseAudio server of the user's straight away where
  // there is one and SDL's driver is not set to another, else SDL's device; null, with the
  // reason in `why_not`, when there is none. A server that is there but does not answer is
  // waited for a few seconds, or until `give_up` says so, and then none is used.
  // `program` begins the line that says when the device stops taking sound.
  static std::unique_ptr<AudioPacer> open(Wakeup& wakeup, std::string_view program,
                                          const std::function<bool()>& give_up,
                                          std::string& why_not);
  // Closes the device unless it is still open (see close_within).
  ~AudioPacer() override;
  AudioPacer(const AudioPacer&) = delete;
  AudioPacer& operator=(const AudioPacer&) = delete;

  int sample_rate_hz() const override { return rate_hz_; }
  int buffer_samples() const { return buffer_samples_; }
  void play(std::span<const std::int16_t> samples, std::int64_t cycle,
            const std::atomic<bool>& stop) override;
  void end(std::int64_t cycle, const std::atomic<bool>& stop) override;
  void tone_queued(std::int64_t cycle) override;
  void cut() override { cut_.store(true, std::memory_order_release); }
  std::int64_t playhead_cycles() const override;
  PacerStats stats() const override;
  void seek_begins() override;
  void seek_asked() override { seeking_.store(true, std::memory_order_release); }
  void seek_ends(std::int64_t cycle, std::int64_t first_sample) override;
  void set_paused(bool paused) override;

  // Closes the device, waiting for SDL's sound thread at most `timeout_ns`. A sound server that
  // has stopped answering holds that thread; then the device is left open, false is returned,
  // and this object and the Wakeup that its callback posts must be left alive (the process is
  // ending), and SDL not quit.
  bool close_within(std::int64_t timeout_ns);

  // The requested device: 48 kHz mono, buffers of 512 samples (10.7 ms); a power of two, as
  // some drivers can take nothing else. On a quiet machine the ring holds a buffer and a half
  // (16 ms) before the simulation sleeps, so a tone leaves the callback at most two buffers
  // (21 ms) after it is queued, and the simulation may be held up for half a buffer after a
  // callback before the sound runs short; each shortfall adds half a buffer (see SoundLead).
  static constexpr int kRequestedRateHz = 48000;
  static constexpr int kRequestedBufferSamples = 512;

 private:
  // A device that calls back every buffer, or a wait that should end within a tenth of a second,
  // that has taken this long more: the device or the whole program stood still (a stalled
  // server, a program stopped by its user). What the ring lacks just after is no shortfall.
  static constexpr std::int64_t kStandstillNs = 250 * kNanosPerMilli;

  AudioPacer(Wakeup& wakeup, std::string_view program) : wakeup_(wakeup), program_(program) {}
  // What the device asks, on its own thread (see SoundFeed).
  std::size_t fill(std::int16_t* out, std::size_t count, int ahead_samples, bool whole) override;
  void ran_out() override;
  void held(int samples) override;
  void resumed() override;
  void lost() override;
  // On the device's thread: a shortfall, unless the sound is meant to stop or start again.
  void ran_short();
  // The lead set on the device's thread, for the simulation and the sound server.
  void publish_lead();
  bool shortfalls_count() const;
  // The device or the whole program stood still: shortfalls just after are none.
  void stood_still();
  // The show goes on by the clock from where the sound stood (the simulation's thread).
  void go_silent();
  bool silent() const { return silent_.load(std::memory_order_acquire); }
  void start();
  // The sample being heard now: the last callback's count, less the device's latency, plus
  // the time since that callback.
  std::int64_t heard_samples() const;
  std::int64_t sound_playhead_cycles() const;
  void set_up_ring(int buffer_samples);
  // Sleeps until a callback, or `playing_ns` (longer while paused).
  void wait_for_device(std::int64_t playing_ns);
  // The device begins to play what the ring gives it (called outside device_mutex_).
  void begin_running();
  // How long the simulation's waits last before it looks again: longer while paused.
  std::int64_t check_ns(std::int64_t playing_ns) const;
  // While the simulation waits for the device: says once when the device has taken nothing for
  // a long while, and again after it has come back and stopped again. A pause, or the silence
  // of a seek, is not a stop.
  void notice_stall();

  Wakeup& wakeup_;
  std::string program_;
  std::unique_ptr<SoundDevice> device_;
  int latency_samples_ = kRequestedBufferSamples;  // from a callback to the speaker, when not told
  bool stall_said_ = false;
  std::uint64_t stall_said_at_ = 0;  // the last callback when the stall was said
  int rate_hz_ = kRequestedRateHz;
  int buffer_samples_ = kRequestedBufferSamples;
  // The device's thread's own; the lead it sets, published for the simulation.
  std::unique_ptr<SoundLead> lead_;
  std::atomic<int> lead_samples_{0};
  std::atomic<int> lead_most_samples_{0};
  std::unique_ptr<SampleRing> ring_;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> cut_{false};
  std::atomic<std::int64_t> end_cycle_{0};

  // Pausing and the device's first start, from either thread. Pausing and resuming come from
  // the one thread, which alone pauses the device.
  std::mutex device_mutex_;
  bool paused_ = false;
  bool running_ = false;                 // the device has been started
  std::atomic<bool> paused_now_{false};  // paused_, for the simulation's waits
  // Seeking: silence while the run is replayed, or until the ring is first full again after
  // it, is no shortfall; nor just after the device or the program stood still for a while.
  std::atomic<bool> seeking_{false};
  std::atomic<std::int64_t> quiet_until_ns_{0};
  // The server has gone; `clock_` paces the show from then on.
  std::atomic<bool> lost_{false};
  std::atomic<bool> silent_{false};
  std::unique_ptr<ClockPacer> clock_;
  // Where the run's samples stand in the ring.
  mutable std::mutex mapping_mutex_;
  RingMapping mapping_;

  // The last callback: how many samples the ring had given by then, where among all the
  // samples handed to the device (silence too) the ring's last one went, how many that is in
  // all, and when. A sequence count makes them consistent for other threads without a lock.
  std::atomic<std::uint32_t> stamp_sequence_{0};
  std::atomic<std::uint64_t> stamp_samples_{0};
  std::atomic<std::uint64_t> stamp_stream_end_{0};
  std::atomic<std::uint64_t> stamp_device_{0};
  std::atomic<std::uint64_t> stamp_playing_{0};
  std::atomic<std::uint64_t> stamp_counter_{0};
  // When the simulation's thread last woke from waiting for the device: it wakes at least
  // every stall check, so a device's long wait with this going on is no standstill of ours.
  std::atomic<std::uint64_t> simulation_woke_counter_{0};
  std::atomic<std::uint64_t> started_counter_{0};  // when the device was started
  // Last moment of a pause or a seek, from which a stall is timed afresh.
  std::atomic<std::uint64_t> quiet_counter_{0};
  // A corked PulseAudio stream keeps what it holds unheard: the playhead stands still from
  // `corked_at_` (0 when playing), and time spent corked after a callback does not count as
  // played since it.
  std::atomic<std::uint64_t> corked_at_{0};
  std::atomic<std::uint64_t> corked_ticks_{0};
  std::atomic<std::uint64_t> stamp_corked_ticks_{0};
  std::uint64_t counter_hz_ = 1;

  std::atomic<std::int64_t> shortfalls_{0};

  LatencyProbe probe_;
};

}  // namespace quib::platform
