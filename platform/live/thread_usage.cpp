/*
 * Reads the kernel's running totals for the calling thread, so a difference means something only
 * between two calls on the same thread.
 */
#include "platform/live/thread_usage.h"

#include <sys/resource.h>
#include <time.h>

#include "platform/live/time_units.h"

namespace quib::platform {

double thread_cpu_s() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  // Divided as doubles: 2 s and 500,000,000 ns give 2.5.
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / kNanosPerSecond;
}

std::int64_t thread_sleeps() {
  rusage use{};
  ::getrusage(RUSAGE_THREAD, &use);
  return use.ru_nvcsw;
}

}  // namespace quib::platform
