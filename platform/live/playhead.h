#pragma once
// Where the sound device's output stands among the ring's samples, from what its last callback
// recorded and how much it has played since.
#include <algorithm>
#include <cstdint>

namespace quib::platform {

struct DeviceStamp {
  std::int64_t ring_given = 0;  // the ring's samples given (or dropped) by the callback
  std::int64_t ring_end = 0;    // where among all the samples handed to the device its last one went
  std::int64_t handed = 0;      // every sample handed to the device by then, silence too
  std::int64_t playing = 0;     // the one the speaker was playing then, in the same count
};

// The ring's samples heard `played_since` samples after the stamp: what the device has played
// of the ring's last ones lies between where it plays and where they went.
inline std::int64_t heard_ring_samples(const DeviceStamp& s, std::int64_t played_since) {
  const std::int64_t playing = std::clamp<std::int64_t>(s.playing + played_since, 0, s.handed);
  const std::int64_t behind = std::max<std::int64_t>(0, s.ring_end - playing);
  return std::max<std::int64_t>(0, s.ring_given - behind);
}

}  // namespace quib::platform
