#pragma once
// Timer cycles and nanoseconds, converted exactly: whole seconds and the rest apart, so that
// neither product can overflow however long a run lasts.
#include <cstdint>

#include "machine/time_base.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

inline std::int64_t ns_of_cycles(std::int64_t cycles) {
  constexpr std::int64_t clock = machine::kTimerClockHz;
  return cycles / clock * kNanosPerSecond + cycles % clock * kNanosPerSecond / clock;
}

inline std::int64_t cycles_of_ns(std::int64_t ns) {
  constexpr std::int64_t clock = machine::kTimerClockHz;
  return ns / kNanosPerSecond * clock + ns % kNanosPerSecond * clock / kNanosPerSecond;
}

}  // namespace quib::platform
