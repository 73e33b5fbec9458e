#pragma once
// Timer cycles and nanoseconds, converted exactly and without overflow however long a run
// lasts (see machine::rescale_down).
#include <cstdint>

#include "machine/time_base.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

inline std::int64_t ns_of_cycles(std::int64_t cycles) {
  return machine::rescale_down(cycles, machine::kTimerClockHz, kNanosPerSecond);
}

inline std::int64_t cycles_of_ns(std::int64_t ns) {
  return machine::rescale_down(ns, kNanosPerSecond, machine::kTimerClockHz);
}

}  // namespace quib::platform
