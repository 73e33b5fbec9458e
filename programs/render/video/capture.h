#pragma once
// quib-render's --video: follows virtual time as the headless host moves it, takes the screen
// at every frame's moment and hands the frames to the encoder in time order, then the held
// ending. The sound goes to the encoder as a file made beforehand (see main.cpp).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "machine/host.h"
#include "programs/render/video/encoder.h"
#include "programs/render/video/timing.h"

namespace quib::programs {

class VideoCapture {
 public:
  // Frames of `canvas` pixels (canvas.h).
  VideoCapture(FrameTimes times, machine::PixelSize canvas, std::unique_ptr<VideoEncoder> encoder);

  // Time moves on to `to_cycle` with `screen` standing since the last move.
  void advance(std::int64_t to_cycle, const machine::ScreenSource* screen);
  // The run ended at `end_cycle`: the last frames, then `held` (the screen as the script left
  // it) for `hold_cycles` more, then the finished file.
  void finish(std::int64_t end_cycle, const machine::ScreenPicture& held, std::int64_t hold_cycles);

  std::int64_t frames_written() const { return frames_written_; }
  // The samples whose moments fall from `from_cycle` to before `to_cycle`: the held ending's
  // silence after the sound of a run.
  static std::int64_t samples_between(std::int64_t from_cycle, std::int64_t to_cycle,
                                      int sample_rate_hz);

 private:
  using Picture = Canvas;
  struct Due {
    std::int64_t frame = 0;
    Picture picture;
  };

  Picture picture_of(const machine::ScreenSource* screen);
  void emit(const Picture& picture);
  // A canvas to paint, whose memory comes back for another once the encoder is done with it.
  std::shared_ptr<std::vector<std::uint8_t>> blank_canvas();

  FrameTimes times_;
  machine::PixelSize canvas_;
  std::unique_ptr<VideoEncoder> encoder_;

  // Frames whose screen is taken but whose own moment has not come yet (a 60 Hz video's frame
  // can show a screen from just before it).
  std::deque<Due> due_;
  std::int64_t next_sample_frame_ = 0;
  std::int64_t frames_written_ = 0;
  std::optional<std::uint64_t> picture_version_;
  Picture picture_;
  machine::ScreenPicture picture_source_;  // what picture_ was painted from
  Picture last_emitted_;
  struct Spares;
  std::shared_ptr<Spares> spares_;  // canvases painted and no longer wanted
};

}  // namespace quib::programs
