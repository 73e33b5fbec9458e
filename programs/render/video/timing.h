#pragma once
// When the frames of a video fall in virtual time. The show's own frames come at the refresh
// rate of its display, an exact fraction of the adapter's dot clock; a video at another rate
// (--fps 60) shows, at each of its frames, the show's frame of that moment or the nearest one
// before it. All moments are exact: integer arithmetic on the timer clock's cycles.
#include <cstdint>

#include "machine/build.h"

namespace quib::programs {

// Frames per second as the fraction per_second_num / per_second_den.
struct FrameRate {
  std::int64_t per_second_num = 0;
  std::int64_t per_second_den = 1;
  bool operator==(const FrameRate&) const = default;
};

// VGA mode 13: 25.175 MHz dot clock over 800 x 449 dots a frame (about 70.086 Hz).
inline constexpr FrameRate kVgaRefresh{25175000, 800 * 449};
// CGA: 14.31818 MHz over 912 x 262 dots a frame (about 59.923 Hz).
inline constexpr FrameRate kCgaRefresh{14318180, 912 * 262};

inline constexpr FrameRate refresh_rate(machine::Build build) {
  return build == machine::Build::vga ? kVgaRefresh : kCgaRefresh;
}

class FrameTimes {
 public:
  // Frames at `output` that show the show's frames at `show`.
  FrameTimes(FrameRate show, FrameRate output) : show_(show), output_(output) {}
  explicit FrameTimes(FrameRate show) : FrameTimes(show, show) {}

  FrameRate output_rate() const { return output_; }
  // The timer cycle in which the moment of video frame k falls.
  std::int64_t frame_cycle(std::int64_t k) const;
  // The cycle whose screen video frame k shows: the moment of the show's frame at or before it,
  // rounded down to the cycle (the screen changes only on whole cycles).
  std::int64_t sample_cycle(std::int64_t k) const;
  // The number of video frames whose moment lies before `cycle`: a video of a run that ends
  // at `cycle` has that many.
  std::int64_t frames_before(std::int64_t cycle) const;

 private:
  FrameRate show_;
  FrameRate output_;
};

}  // namespace quib::programs
