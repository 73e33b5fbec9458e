/*
 * Paces the simulation by sleeping until the clock reaches each cycle's moment, reckoned from an
 * anchor that pairs a cycle with a clock reading. Seeks and pauses move the anchor under the
 * mutex, and a wait reads it anew for each slice, so a change also reaches a wait already under
 * way.
 */
#include "platform/live/clock_pacer.h"

#include <algorithm>

#include "platform/live/time_units.h"

namespace quib::platform {

namespace {

// A long wait sleeps in slices, so that a request to stop is seen within one of them.
constexpr std::int64_t kSliceNs = 20 * kNanosPerMilli;

}  // namespace

ClockPacer::ClockPacer() : anchor_ns_(monotonic_ns()) {}

void ClockPacer::sleep_until_cycle(std::int64_t cycle, const std::atomic<bool>& stop) const {
  while (!stop.load(std::memory_order_acquire)) {
    const std::int64_t now = monotonic_ns();
    std::int64_t deadline = now + kSliceNs;  // paused: look again after a slice
    {
      // Released before the sleep, so that a pause or seek need not wait for it.
      std::lock_guard lock(mutex_);
      if (!paused_) deadline = anchor_ns_ + ns_of_cycles(cycle - anchor_cycle_);
    }
    if (now >= deadline) return;
    sleep_until_ns(std::min(deadline, now + kSliceNs));
  }
}

void ClockPacer::play(std::span<const std::int16_t>, std::int64_t cycle,
                      const std::atomic<bool>& stop) {
  sleep_until_cycle(cycle, stop);
}

void ClockPacer::end(std::int64_t cycle, const std::atomic<bool>& stop) {
  sleep_until_cycle(cycle, stop);
}

// The caller holds mutex_, which must not be locked again here.
std::int64_t ClockPacer::playhead_at(std::int64_t now_ns) const {
  if (paused_) return anchor_cycle_;
  return anchor_cycle_ + cycles_of_ns(now_ns - anchor_ns_);
}

std::int64_t ClockPacer::playhead_cycles() const {
  std::lock_guard lock(mutex_);
  return playhead_at(monotonic_ns());
}

void ClockPacer::seek_ends(std::int64_t cycle, std::int64_t) {
  std::lock_guard lock(mutex_);
  anchor_cycle_ = cycle;
  anchor_ns_ = monotonic_ns();
}

void ClockPacer::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  if (paused == paused_) return;
  const std::int64_t now = monotonic_ns();
  // Worked out while paused_ still has its old value: pausing freezes the position reached, and
  // resuming goes on from it without counting the time paused.
  anchor_cycle_ = playhead_at(now);
  anchor_ns_ = now;
  paused_ = paused;
}

}  // namespace quib::platform
