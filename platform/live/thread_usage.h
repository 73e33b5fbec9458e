#pragma once
// What the calling thread has used so far: processor time, and how often it went to sleep
// (voluntary context switches).
#include <cstdint>

namespace quib::platform {

double thread_cpu_s();
std::int64_t thread_sleeps();

}  // namespace quib::platform
