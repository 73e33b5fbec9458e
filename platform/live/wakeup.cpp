/*
 * Waits on the monotonic clock against absolute deadlines, so a wait broken off by a signal can
 * simply start again with the same deadline and still end on time.
 */
#include "platform/live/wakeup.h"

#include <time.h>

#include <cerrno>

namespace quib::platform {

namespace {

// Splits 2,500,000,000 ns into 2 s and 500,000,000 ns.
timespec to_timespec(std::int64_t ns) {
  return timespec{static_cast<time_t>(ns / kNanosPerSecond),
                  static_cast<long>(ns % kNanosPerSecond)};
}

}  // namespace

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

void sleep_until_ns(std::int64_t deadline_ns) {
  const timespec deadline = to_timespec(deadline_ns);
  // clock_nanosleep returns its error directly and does not set errno.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

// Each return for a notify uses up one post, so two notifies let two waits through.
void Wakeup::wait_until(std::int64_t deadline_ns) {
  const timespec deadline = to_timespec(deadline_ns);
  while (::sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return;  // the deadline has passed
  }
}

}  // namespace quib::platform
