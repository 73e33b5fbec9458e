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
inline constexpr std::int64_t kPlayerTicksPerClockTick = kClockTickCycles / kPlayerTickCycles;

inline constexpr std::int64_t cycles_of_ticks(std::int64_t player_ticks) {
  return player_ticks * kPlayerTickCycles;
}

}  // namespace quib::machine
