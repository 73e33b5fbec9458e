#pragma once
// Virtual time. The only time the machine knows is counted in cycles of the PC timer chip's
// 1193180 Hz input clock; every other unit is an exact number of cycles.
#include <cstdint>

namespace quib::machine {

inline constexpr std::int64_t kTimerClockHz = 1193180;
// Timer channel 0 count while the player runs: 2048 cycles a player tick (about 582.6 Hz).
inline constexpr std::int64_t kPlayerTickCycles = 2048;
// The normal channel 0 count, 65536: one tick of the system clock (about 18.2 Hz).
inline constexpr std::int64_t kClockTickCycles = 65536;

inline constexpr std::int64_t cycles_of_ticks(std::int64_t player_ticks) {
  return player_ticks * kPlayerTickCycles;
}

// Counts of one unit turned into another: `count` units of 1 / from_hz s are count * to_hz /
// from_hz units of 1 / to_hz s. The count is split into whole seconds and the rest, so that only
// the rest, below from_hz, is multiplied: no product overflows for any count, provided that
// from_hz * to_hz fits (the timer clock times a nanosecond rate is about 1.2e15). Every
// conversion of time between cycles, samples and nanoseconds goes through these two.

// Rounded down for counts of 0 and above (towards 0 below it, as count * to_hz / from_hz is).
inline constexpr std::int64_t rescale_down(std::int64_t count, std::int64_t from_hz,
                                           std::int64_t to_hz) {
  return count / from_hz * to_hz + count % from_hz * to_hz / from_hz;
}

// Rounded up; counts of 0 and above.
inline constexpr std::int64_t rescale_up(std::int64_t count, std::int64_t from_hz,
                                         std::int64_t to_hz) {
  return count / from_hz * to_hz + (count % from_hz * to_hz + from_hz - 1) / from_hz;
}

// Sample positions at `rate_hz` of a moment counted in cycles from 0. Cycles and samples are
// never negative here.

// The sample in which `cycle` falls (the number of samples that begin at or before it).
inline constexpr std::int64_t sample_of_cycle(std::int64_t cycle, std::int64_t rate_hz) {
  return rescale_down(cycle, kTimerClockHz, rate_hz);
}

// The first sample that begins at or after `cycle`.
inline constexpr std::int64_t sample_at_or_after(std::int64_t cycle, std::int64_t rate_hz) {
  return rescale_up(cycle, kTimerClockHz, rate_hz);
}

// The cycle in which sample `sample` begins.
inline constexpr std::int64_t cycle_of_sample(std::int64_t sample, std::int64_t rate_hz) {
  return rescale_down(sample, rate_hz, kTimerClockHz);
}

}  // namespace quib::machine
