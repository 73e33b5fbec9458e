#pragma once
// quib-render's --video: follows virtual time as the headless host moves it, takes the screen
// at every frame's moment and the speaker's samples up to each moment, and hands both to the
// encoder in time order. The sound is rendered exactly as for --wav, so the two are the same
// samples; the held ending after them is silence.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "machine/host.h"
#include "platform/tone_output.h"
#include "programs/render/video_encoder.h"
#include "programs/render/video_timing.h"

namespace quib::programs {

class VideoCapture {
 public:
  // Frames of `canvas` pixels (video_canvas.h).
  VideoCapture(FrameTimes times, machine::PixelSize canvas, int sample_rate_hz,
               std::unique_ptr<VideoEncoder> encoder);

  // Time moves on to `to_cycle` with `screen` standing since the last move; `events` are all
  // the speaker's events so far (every one before `to_cycle` among them).
  void advance(std::int64_t to_cycle, const machine::ScreenSource* screen,
               std::span<const machine::SpeakerEvent> events);
  // The run ended at `end_cycle`: the last frames and samples, then `held` (the screen as the
  // script left it) for `hold_cycles` more in silence, then the finished file.
  void finish(std::int64_t end_cycle, std::span<const machine::SpeakerEvent> events,
              const machine::ScreenPicture& held, std::int64_t hold_cycles);

  std::int64_t frames_written() const { return frames_written_; }
  // The samples whose moments fall from `from_cycle` to before `to_cycle`.
  static std::int64_t samples_between(std::int64_t from_cycle, std::int64_t to_cycle,
                                      int sample_rate_hz);

 private:
  using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;
  struct Due {
    std::int64_t frame = 0;
    Picture picture;
  };

  Picture picture_of(const machine::ScreenSource* screen);
  void emit(const Picture& picture);
  void take_events(std::span<const machine::SpeakerEvent> events);

  FrameTimes times_;
  machine::PixelSize canvas_;
  std::unique_ptr<VideoEncoder> encoder_;
  int sample_rate_hz_;
  platform::ToneOutput tone_;
  std::size_t events_taken_ = 0;
  std::vector<std::int16_t> samples_;

  // Frames whose screen is taken but whose own moment has not come yet (a 60 Hz video's frame
  // can show a screen from just before it).
  std::deque<Due> due_;
  std::int64_t next_sample_frame_ = 0;
  std::int64_t frames_written_ = 0;
  std::optional<std::uint64_t> picture_version_;
  Picture picture_;
  Picture last_emitted_;
};

}  // namespace quib::programs
