#include "programs/render/video_capture.h"

#include "machine/time_base.h"
#include "programs/render/video_canvas.h"

namespace quib::programs {

namespace {
__extension__ typedef __int128 Wide;
}  // namespace

std::int64_t VideoCapture::samples_between(std::int64_t from_cycle, std::int64_t to_cycle,
                                           int sample_rate_hz) {
  const auto at = [&](std::int64_t cycle) {
    return static_cast<std::int64_t>(Wide{cycle} * sample_rate_hz / machine::kTimerClockHz);
  };
  return at(to_cycle) - at(from_cycle);
}

VideoCapture::VideoCapture(FrameTimes times, machine::PixelSize canvas, int sample_rate_hz,
                           std::unique_ptr<VideoEncoder> encoder)
    : times_(times), canvas_(canvas), encoder_(std::move(encoder)),
      sample_rate_hz_(sample_rate_hz),
      tone_(sample_rate_hz) {}

VideoCapture::Picture VideoCapture::picture_of(const machine::ScreenSource* screen) {
  if (screen == nullptr) {  // nothing attached yet: a black screen
    if (!picture_) picture_ = std::make_shared<const std::vector<std::uint8_t>>(canvas_bytes(canvas_), 0);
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

void VideoCapture::take_events(std::span<const machine::SpeakerEvent> events) {
  for (; events_taken_ < events.size(); ++events_taken_) {
    tone_.render_until(events[events_taken_].cycle, samples_);
    tone_.add(events[events_taken_]);
  }
}

void VideoCapture::advance(std::int64_t to_cycle, const machine::ScreenSource* screen,
                           std::span<const machine::SpeakerEvent> events) {
  // Frames sampled before the last move were taken by it, so those left fall in this one.
  while (times_.sample_cycle(next_sample_frame_) < to_cycle)
    due_.push_back({next_sample_frame_++, picture_of(screen)});
  while (!due_.empty() && times_.frame_cycle(due_.front().frame) < to_cycle) {
    emit(due_.front().picture);
    due_.pop_front();
  }
  take_events(events);
  tone_.render_until(to_cycle, samples_);
  encoder_->audio(samples_);
  samples_.clear();
}

void VideoCapture::finish(std::int64_t end_cycle, std::span<const machine::SpeakerEvent> events,
                          const machine::ScreenPicture& held, std::int64_t hold_cycles) {
  // Frames whose moment lies at or after the end are not part of the run.
  while (!due_.empty() && times_.frame_cycle(due_.front().frame) < end_cycle) {
    emit(due_.front().picture);
    due_.pop_front();
  }
  due_.clear();
  take_events(events);
  tone_.finish(end_cycle, samples_);
  encoder_->audio(samples_);
  samples_.clear();
  if (hold_cycles > 0) {
    auto canvas = std::make_shared<std::vector<std::uint8_t>>();
    paint_canvas(held, canvas_, *canvas);
    Picture picture =
        last_emitted_ && *last_emitted_ == *canvas ? last_emitted_ : std::move(canvas);
    const std::int64_t frames = times_.frames_before(end_cycle + hold_cycles);
    while (frames_written_ < frames) emit(picture);
    // The silence: as many samples as the held frames last, counted from the run's start so
    // that the sound and the pictures end together.
    const std::int64_t samples =
        samples_between(end_cycle, end_cycle + hold_cycles, sample_rate_hz_);
    encoder_->audio(std::vector<std::int16_t>(static_cast<std::size_t>(samples), 0));
  }
  encoder_->finish();
}

}  // namespace quib::programs
