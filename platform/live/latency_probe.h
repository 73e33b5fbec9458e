#pragma once
// How long a tone takes from being queued to its first sample leaving for the sound device:
// one tone at a time is timed, the simulation's thread starting and the device's thread
// ending each measurement, without a lock.
#include <atomic>
#include <cstdint>

#include "platform/live/pacer.h"

namespace quib::platform {

class LatencyProbe {
 public:
  // Whether a tone is being timed now.
  bool timing() const { return sample_.load(std::memory_order_acquire) >= 0; }
  // Simulation thread: the tone begins at the ring's sample `ring_sample`, queued at `now_ticks`.
  void tone_queued(std::int64_t ring_sample, std::uint64_t now_ticks) {
    counter_.store(now_ticks, std::memory_order_relaxed);
    sample_.store(ring_sample, std::memory_order_release);
  }
  // Device thread: the ring has given `given` samples in all by `now_ticks`.
  void given(std::uint64_t given, std::uint64_t now_ticks) {
    const std::int64_t probe = sample_.load(std::memory_order_acquire);
    if (probe < 0 || given <= static_cast<std::uint64_t>(probe)) return;
    const std::uint64_t took = now_ticks - counter_.load(std::memory_order_relaxed);
    total_ticks_.fetch_add(took, std::memory_order_relaxed);
    if (took > max_ticks_.load(std::memory_order_relaxed))
      max_ticks_.store(took, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sample_.store(-1, std::memory_order_release);
  }
  // The tones timed, their longest and their mean, by a counter of `counter_hz`.
  void add_to(PacerStats& s, std::uint64_t counter_hz) const {
    s.latency_count = count_.load(std::memory_order_relaxed);
    const double ms_per_tick = 1000.0 / static_cast<double>(counter_hz);
    s.latency_max_ms =
        static_cast<double>(max_ticks_.load(std::memory_order_relaxed)) * ms_per_tick;
    if (s.latency_count > 0)
      s.latency_mean_ms = static_cast<double>(total_ticks_.load(std::memory_order_relaxed)) *
                          ms_per_tick / static_cast<double>(s.latency_count);
  }

 private:
  std::atomic<std::int64_t> sample_{-1};  // -1: none timed now
  std::atomic<std::uint64_t> counter_{0};
  std::atomic<std::int64_t> count_{0};
  std::atomic<std::uint64_t> total_ticks_{0};
  std::atomic<std::uint64_t> max_ticks_{0};
};

}  // namespace quib::platform
