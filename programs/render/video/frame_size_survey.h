#pragma once
// Which picture sizes the frames of a video would show. A run without outputs before the real
// one follows time as the video will, so that a lossless video whose frames all show one size
// can keep the screen's own pixels instead of stretching them onto the common canvas.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "machine/host.h"
#include "programs/render/video/timing.h"

namespace quib::programs {

class FrameSizeSurvey {
 public:
  explicit FrameSizeSurvey(FrameTimes times) : times_(times) {}

  // As for the video: the frames sampled before `to_cycle` show `screen` as it stands.
  void advance(std::int64_t to_cycle, const machine::ScreenSource* screen);
  // The size that every frame of a run ending at `end_cycle` shows; nothing when their
  // sizes differ or no frame shows a screen.
  std::optional<machine::PixelSize> single_size(std::int64_t end_cycle) const;

 private:
  FrameTimes times_;
  std::int64_t next_sample_frame_ = 0;
  // The frames from which on the size is another, with that size. Before the screen is
  // attached a frame is black, which a canvas of any size shows.
  std::vector<std::pair<std::int64_t, machine::PixelSize>> changes_;
};

}  // namespace quib::programs
