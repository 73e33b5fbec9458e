#pragma once
// Pacing without a sound device: virtual time follows the monotonic clock from the start,
// each wait sleeping to an absolute deadline. The sound is dropped.
#include <mutex>

#include "platform/live/pacer.h"

namespace quib::platform {

class ClockPacer : public Pacer {
 public:
  // Virtual time 0 is now.
  ClockPacer();

  int sample_rate_hz() const override { return kSampleRateHz; }
  void play(std::span<const std::int16_t> samples, std::int64_t cycle,
            const std::atomic<bool>& stop) override;
  void end(std::int64_t cycle, const std::atomic<bool>& stop) override;
  void cut() override {}
  std::int64_t playhead_cycles() const override;
  void seek_begins() override {}
  void seek_ends(std::int64_t cycle, std::int64_t first_sample) override;
  void set_paused(bool paused) override;

  // The sound is still rendered, for recordings.
  static constexpr int kSampleRateHz = 48000;

 private:
  void sleep_until_cycle(std::int64_t cycle, const std::atomic<bool>& stop) const;
  std::int64_t playhead_at(std::int64_t now_ns) const;

  // Virtual time `anchor_cycle_` was reached at `anchor_ns_` and runs on from there, unless
  // paused, when it stands at `anchor_cycle_`.
  mutable std::mutex mutex_;
  std::int64_t anchor_ns_ = 0;
  std::int64_t anchor_cycle_ = 0;
  bool paused_ = false;
};

}  // namespace quib::platform
