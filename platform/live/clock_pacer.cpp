#include "platform/live/clock_pacer.h"

#include <algorithm>

#include "platform/live/time_units.h"

namespace quib::platform {

namespace {

// A long wait sleeps in slices, so that a request to stop is seen within one of them.
constexpr std::int64_t kSliceNs = 20 * kNanosPerMilli;

}  // namespace

ClockPacer::ClockPacer() : start_ns_(monotonic_ns()) {}

void ClockPacer::sleep_until_cycle(std::int64_t cycle, const std::atomic<bool>& stop) const {
  const std::int64_t deadline = start_ns_ + ns_of_cycles(cycle);
  while (!stop.load(std::memory_order_acquire)) {
    const std::int64_t now = monotonic_ns();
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

std::int64_t ClockPacer::playhead_cycles() const {
  return cycles_of_ns(monotonic_ns() - start_ns_);
}

}  // namespace quib::platform
