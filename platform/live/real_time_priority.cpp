/*
 * Tries three ways to raise the calling thread's priority, strongest first, stopping at the first
 * that succeeds.
 */
#include "platform/live/real_time_priority.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace quib::platform {

void ask_for_real_time_priority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  // The reset flag keeps threads started from this one from inheriting real-time scheduling.
  if (::pthread_setschedparam(::pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
    return;
  if (SDL_LinuxSetThreadPriorityAndPolicy(static_cast<Sint64>(::gettid()),
                                          SDL_THREAD_PRIORITY_TIME_CRITICAL, SCHED_RR) == 0)
    return;
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace quib::platform
