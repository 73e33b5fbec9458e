#pragma once
// Where the sound device's output stands among the ring's samples, from what its last callback
// recorded and how much it has played since, and which virtual moment of the run that is.
#include <algorithm>
#include <cstdint>

#include "machine/time_base.h"

namespace quib::platform {

struct DeviceStamp {
  std::int64_t ring_given = 0;  // the ring's samples given (or dropped) by the callback
  std::int64_t ring_end = 0;  // where among all the samples handed to the device its last one went
  std::int64_t handed = 0;    // every sample handed to the device by then, silence too
  std::int64_t playing = 0;   // the one the speaker was playing then, in the same count
};

// The ring's samples heard `played_since` samples after the stamp: what the device has played
// of the ring's last ones lies between where it plays and where they went.
inline std::int64_t heard_ring_samples(const DeviceStamp& s, std::int64_t played_since) {
  const std::int64_t playing = std::clamp<std::int64_t>(s.playing + played_since, 0, s.handed);
  const std::int64_t behind = std::max<std::int64_t>(0, s.ring_end - playing);
  return std::max<std::int64_t>(0, s.ring_given - behind);
}

// How many samples the device has played since its stamp at `stamp_ticks`, by a counter of
// `counter_hz`. A corked stream plays nothing: time stands at `corked_at_ticks` (0 when
// playing), and `corked_since_ticks` spent corked since the stamp are no playing time.
inline std::int64_t samples_played_since(std::uint64_t stamp_ticks, std::uint64_t now_ticks,
                                         std::uint64_t corked_at_ticks,
                                         std::uint64_t corked_since_ticks, std::uint64_t counter_hz,
                                         int rate_hz) {
  const std::uint64_t now = corked_at_ticks != 0 ? corked_at_ticks : now_ticks;
  const std::uint64_t played_ticks =
      now > stamp_ticks + corked_since_ticks ? now - stamp_ticks - corked_since_ticks : 0;
  return machine::rescale_down(static_cast<std::int64_t>(played_ticks),
                               static_cast<std::int64_t>(counter_hz), rate_hz);
}

// Where the run's samples stand in the ring: sample `sample` of the run, heard at virtual time
// `cycle`, is the ring's sample number `ring` (set as each seek ends).
struct RingMapping {
  std::int64_t ring = 0;
  std::int64_t sample = 0;
  std::int64_t cycle = 0;
};

// The virtual moment heard once the ring's first `heard` samples have been: the mapping's
// moment until its sample is heard, then that of the run's sample being heard, never earlier.
inline std::int64_t cycle_heard(std::int64_t heard, const RingMapping& at, int rate_hz) {
  const std::int64_t since = heard - at.ring;
  if (since <= 0) return at.cycle;
  const std::int64_t sample = at.sample + since;
  return std::max(at.cycle, machine::cycle_of_sample(sample, rate_hz));
}

// The ring's number of the sample that begins at virtual time `cycle`; negative where that
// came before the ring's first.
inline std::int64_t ring_sample_at(std::int64_t cycle, const RingMapping& at, int rate_hz) {
  return machine::sample_of_cycle(cycle, rate_hz) - at.sample + at.ring;
}

}  // namespace quib::platform
