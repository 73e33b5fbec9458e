#include "programs/render/video/frame_size_survey.h"

namespace quib::programs {

void FrameSizeSurvey::advance(std::int64_t to_cycle, const machine::ScreenSource* screen) {
  for (; times_.sample_cycle(next_sample_frame_) < to_cycle; ++next_sample_frame_) {
    if (screen == nullptr) continue;
    const machine::PixelSize size = screen->picture_size();
    if (changes_.empty() || changes_.back().second != size)
      changes_.emplace_back(next_sample_frame_, size);
  }
}

std::optional<machine::PixelSize> FrameSizeSurvey::single_size(std::int64_t end_cycle) const {
  // A frame whose moment lies at or after the end is not part of the video, though its screen
  // may have been sampled (a 60 Hz frame shows the screen from before its moment).
  const std::int64_t frames = times_.frames_before(end_cycle);
  std::optional<machine::PixelSize> size;
  for (const auto& [frame, shown] : changes_) {
    if (frame >= frames) break;
    if (size && *size != shown) return std::nullopt;
    size = shown;
  }
  return size;
}

}  // namespace quib::programs
