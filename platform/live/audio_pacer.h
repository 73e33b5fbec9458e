#pragma once
// Pacing by the sound device, the one real clock: the simulation's samples go into a ring
// that the device's callback empties, and the simulation sleeps while the ring holds about two
// device buffers. The callback never waits: when the ring runs short it plays silence and
// counts the shortfall.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/live/pacer.h"
#include "platform/live/sample_ring.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

class AudioPacer : public Pacer {
 public:
  // Opens the default sound device; null, with SDL's reason in `why_not`, when there is none.
  static std::unique_ptr<AudioPacer> open(Wakeup& wakeup, std::string& why_not);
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

  // The requested device: 48 kHz mono, buffers of 8 ms. With two of them in the ring, a tone
  // leaves the callback at most three buffers (24 ms) after it is queued, and the simulation
  // may be held up for two (16 ms) before the sound runs short.
  static constexpr int kRequestedRateHz = 48000;
  static constexpr int kRequestedBufferSamples = 384;

 private:
  explicit AudioPacer(Wakeup& wakeup) : wakeup_(wakeup) {}
  static void SDLCALL callback(void* self, Uint8* stream, int length_bytes);
  void fill(std::int16_t* out, std::size_t count);
  void start();
  // The sample being heard now: the last callback's count, less the device's latency, plus
  // the time since that callback.
  std::int64_t heard_samples() const;
  std::int64_t samples_of(std::int64_t cycle) const;
  // How long the simulation's waits last before it looks again: longer while paused.
  std::int64_t check_ns(std::int64_t playing_ns) const;

  Wakeup& wakeup_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = kRequestedRateHz;
  int buffer_samples_ = kRequestedBufferSamples;
  std::size_t high_water_ = 0;  // the ring's fill at which the simulation sleeps
  std::unique_ptr<SampleRing> ring_;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> cut_{false};
  std::atomic<std::int64_t> end_cycle_{0};

  // Pausing and the device's first start, from either thread. Pausing and resuming come from
  // the one thread that holds the device's lock while paused, which alone touches held_.
  std::mutex device_mutex_;
  bool paused_ = false;
  bool running_ = false;                 // the device has been started
  bool held_ = false;                    // its lock is held: paused
  std::atomic<bool> paused_now_{false};  // paused_, for the simulation's waits
  // Seeking: the callback drops what the ring held before this count; silence while the run
  // is replayed, or until the ring is first full again after it, is no shortfall.
  std::atomic<std::uint64_t> discard_until_{0};
  std::atomic<bool> seeking_{false};
  // Where the run's samples stand in the ring: sample `base_sample_` of the run, heard at
  // `base_cycle_`, is the ring's number `base_ring_`.
  mutable std::mutex mapping_mutex_;
  std::int64_t base_ring_ = 0;
  std::int64_t base_sample_ = 0;
  std::int64_t base_cycle_ = 0;

  // The last callback: how many samples the ring had given by then, where among all the
  // samples handed to the device (silence too) the ring's last one went, how many that is in
  // all, and when. A sequence count makes them consistent for other threads without a lock.
  std::atomic<std::uint32_t> stamp_sequence_{0};
  std::atomic<std::uint64_t> stamp_samples_{0};
  std::atomic<std::uint64_t> stamp_stream_end_{0};
  std::atomic<std::uint64_t> stamp_device_{0};
  std::atomic<std::uint64_t> stamp_counter_{0};
  std::uint64_t counter_hz_ = 1;

  std::atomic<std::int64_t> shortfalls_{0};

  // One tone at a time is timed: the sample it begins at, and when it was queued.
  std::atomic<std::int64_t> probe_sample_{-1};
  std::atomic<std::uint64_t> probe_counter_{0};
  std::atomic<std::int64_t> latency_count_{0};
  std::atomic<std::uint64_t> latency_total_ticks_{0};
  std::atomic<std::uint64_t> latency_max_ticks_{0};
};

}  // namespace quib::platform
