#include "programs/render/video/timing.h"

#include "machine/time_base.h"

namespace quib::programs {

namespace {

// Products of frame numbers and clock rates outgrow 64 bits in long runs.
__extension__ typedef __int128 Wide;

std::int64_t floor_div(Wide a, Wide b) { return static_cast<std::int64_t>(a / b); }
std::int64_t ceil_div(Wide a, Wide b) { return static_cast<std::int64_t>((a + b - 1) / b); }

}  // namespace

// Frame k of rate num/den is at k * den / num seconds, k * den * kTimerClockHz / num cycles.
std::int64_t FrameTimes::frame_cycle(std::int64_t k) const {
  return floor_div(Wide{k} * output_.per_second_den * machine::kTimerClockHz,
                   output_.per_second_num);
}

std::int64_t FrameTimes::sample_cycle(std::int64_t k) const {
  // The show's frame j at or before k * den_o / num_o seconds.
  const std::int64_t j = floor_div(Wide{k} * output_.per_second_den * show_.per_second_num,
                                   Wide{output_.per_second_num} * show_.per_second_den);
  return floor_div(Wide{j} * show_.per_second_den * machine::kTimerClockHz, show_.per_second_num);
}

std::int64_t FrameTimes::frames_before(std::int64_t cycle) const {
  if (cycle <= 0) return 0;
  return ceil_div(Wide{cycle} * output_.per_second_num,
                  Wide{output_.per_second_den} * machine::kTimerClockHz);
}

}  // namespace quib::programs
