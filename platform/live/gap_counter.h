#pragma once
// Silences that a sound server put into a stream for want of its sound, found from the
// server's own account of where its output stands: playing steadily, that moves on with the
// clock, and each gap leaves it behind for good by as long as the gap lasted. A server that
// reports every underrun needs none of this; one that runs out while the stream's own buffer
// still holds sound (the server's own thread held up) reports nothing.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "machine/time_base.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

class GapCounter {
 public:
  GapCounter(int rate_hz, int buffer_samples) : rate_hz_(rate_hz), buffer_(buffer_samples) {}

  // Where the server's output stood (`played_samples`) at `now_ns`, playing steadily since the
  // last report; returns how many gaps it shows that were not counted yet.
  int observe(std::int64_t now_ns, std::int64_t played_samples) {
    if (!started_) {
      started_ = true;
      start_ns_ = now_ns;
      start_samples_ = played_samples;
      settled_ = kUnknown;
      window_low_ = kUnknown;
      seen_ = 0;
    }
    // How far the output is behind the clock since the start; the reports' own jitter only
    // ever adds to it for a moment, so the lowest of a few is what it really is.
    const std::int64_t due = machine::rescale_down(now_ns - start_ns_, kNanosPerSecond, rate_hz_);
    const std::int64_t behind = due - (played_samples - start_samples_);
    window_low_ = std::min(window_low_, behind);
    if (++seen_ < kWindow) return 0;
    const std::int64_t low = window_low_;
    window_low_ = kUnknown;
    seen_ = 0;
    if (settled_ == kUnknown || low <= settled_) {
      settled_ = low;
      return 0;
    }
    const std::int64_t more = low - settled_;
    if (more * 4 < buffer_ * 3) return 0;  // drift and jitter, not a gap of a buffer
    settled_ = low;
    return static_cast<int>(std::max<std::int64_t>(1, (more + buffer_ / 2) / buffer_));
  }

  // Corked, drained, or after a standstill: the next report starts afresh.
  void restart() { started_ = false; }

  // Reports looked at together: their lowest is taken.
  static constexpr int kWindow = 4;

 private:
  static constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();
  int rate_hz_;
  int buffer_;
  bool started_ = false;
  std::int64_t start_ns_ = 0;
  std::int64_t start_samples_ = 0;
  std::int64_t settled_ = kUnknown;
  std::int64_t window_low_ = kUnknown;
  int seen_ = 0;
};

}  // namespace quib::platform
