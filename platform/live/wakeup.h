#pragma once
// How the simulation thread sleeps and is woken while it waits for the sound device, a key or
// the end: a semaphore. Posting it is safe in a signal handler and in the sound callback, and
// never blocks.
#include <semaphore.h>

#include <cstdint>

namespace quib::platform {

class Wakeup {
 public:
  Wakeup() { ::sem_init(&semaphore_, 0, 0); }
  ~Wakeup() { ::sem_destroy(&semaphore_); }
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Something the sleeper waits for may have happened.
  void notify() { ::sem_post(&semaphore_); }
  // Waits for a notify or until the monotonic deadline, whichever comes first. The caller
  // looks again at what it waits for: a notify may be left over from before.
  void wait_until(std::int64_t deadline_ns);

 private:
  sem_t semaphore_{};
};

// The monotonic clock in nanoseconds.
std::int64_t monotonic_ns();
// Sleeps until the monotonic deadline; absolute, so no drift builds up over many sleeps.
void sleep_until_ns(std::int64_t deadline_ns);

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerMilli = 1'000'000;
inline constexpr std::int64_t kNanosPerMicro = 1000;

}  // namespace quib::platform
