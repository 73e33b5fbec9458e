#include "programs/render/video_capture.h"

#include "machine/time_base.h"
#include "programs/render/video_canvas.h"

namespace quib::programs {

std::int64_t VideoCapture::samples_between(std::int64_t from_cycle, std::int64_t to_cycle,
                                           int sample_rate_hz) {
  return machine::sample_of_cycle(to_cycle, sample_rate_hz) -
         machine::sample_of_cycle(from_cycle, sample_rate_hz);
}

VideoCapture::VideoCapture(FrameTimes times, machine::PixelSize canvas,
                           std::unique_ptr<VideoEncoder> encoder)
    : times_(times), canvas_(canvas), encoder_(std::move(encoder)) {}

VideoCapture::Picture VideoCapture::picture_of(const machine::ScreenSource* screen) {
  if (screen == nullptr) {  // nothing attached yet: a black screen
    if (!picture_)
      picture_ = std::make_shared<const std::vector<std::uint8_t>>(canvas_bytes(canvas_), 0);
    return picture_;
  }
  const std::uint64_t version = screen->version();
  if (picture_ && picture_version_ == version) return picture_;
  auto canvas = std::make_shared<std::vector<std::uint8_t>>();
  paint_canvas(screen->picture(), canvas_, *canvas);
  picture_version_ = version;
  // A change that leaves every pixel as it was (the same colour written again) is no new
  // picture for the encoder.
  if (!picture_ || *picture_ != *canvas) picture_ = std::move(canvas);
  return picture_;
}

void VideoCapture::emit(const Picture& picture) {
  if (picture == last_emitted_)
    encoder_->repeat_frame();
  else
    encoder_->new_frame(*picture);
  last_emitted_ = picture;
  ++frames_written_;
}

void VideoCapture::advance(std::int64_t to_cycle, const machine::ScreenSource* screen) {
  // Frames sampled before the last move were taken by it, so those left fall in this one.
  while (times_.sample_cycle(next_sample_frame_) < to_cycle)
    due_.push_back({next_sample_frame_++, picture_of(screen)});
  while (!due_.empty() && times_.frame_cycle(due_.front().frame) < to_cycle) {
    emit(due_.front().picture);
    due_.pop_front();
  }
}

void VideoCapture::finish(std::int64_t end_cycle, const machine::ScreenPicture& held,
                          std::int64_t hold_cycles) {
  // Frames whose moment lies at or after the end are not part of the run.
  while (!due_.empty() && times_.frame_cycle(due_.front().frame) < end_cycle) {
    emit(due_.front().picture);
    due_.pop_front();
  }
  due_.clear();
  if (hold_cycles > 0) {
    auto canvas = std::make_shared<std::vector<std::uint8_t>>();
    paint_canvas(held, canvas_, *canvas);
    Picture picture =
        last_emitted_ && *last_emitted_ == *canvas ? last_emitted_ : std::move(canvas);
    const std::int64_t frames = times_.frames_before(end_cycle + hold_cycles);
    while (frames_written_ < frames) emit(picture);
  }
  encoder_->finish();
}

}  // namespace quib::programs
