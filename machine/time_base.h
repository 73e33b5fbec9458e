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

// Sample positions at `rate_hz` of a moment counted in cycles from 0: cycle * rate / 1193180,
// split into whole seconds and the rest so that no product overflows, whatever the count.
// Cycles and samples are never negative here.

// The sample in which `cycle` falls (the number of samples that begin at or before it).
inline constexpr std::int64_t sample_of_cycle(std::int64_t cycle, std::int64_t rate_hz) {
  return cycle / kTimerClockHz * rate_hz + cycle % kTimerClockHz * rate_hz / kTimerClockHz;
}

// The first sample that begins at or after `cycle`.
inline constexpr std::int64_t sample_at_or_after(std::int64_t cycle, std::int64_t rate_hz) {
  return cycle / kTimerClockHz * rate_hz +
         (cycle % kTimerClockHz * rate_hz + kTimerClockHz - 1) / kTimerClockHz;
}

// The cycle in which sample `sample` begins.
inline constexpr std::int64_t cycle_of_sample(std::int64_t sample, std::int64_t rate_hz) {
  return sample / rate_hz * kTimerClockHz + sample % rate_hz * kTimerClockHz / rate_hz;
}

}  // namespace quib::machine
