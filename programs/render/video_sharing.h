#pragma once
// The .mp4 video: one ffmpeg run that takes every frame (H.264 codes a repeated picture in a
// few bytes, but ffmpeg must still see it) and the sound.
#include <memory>

#include "platform/child_process.h"
#include "programs/render/pipe_feeder.h"
#include "programs/render/video_encoder.h"

namespace quib::programs {

class SharingEncoder : public VideoEncoder {
 public:
  SharingEncoder(const std::filesystem::path& ffmpeg, const VideoSettings& settings);
  ~SharingEncoder() override;

  void new_frame(std::span<const std::uint8_t> canvas) override;
  void repeat_frame() override;
  void audio(std::span<const std::int16_t> samples) override;
  void finish() override;

 private:
  platform::Pipe frames_;
  platform::Pipe sound_;
  std::unique_ptr<platform::ChildProcess> ffmpeg_;
  std::unique_ptr<PipeFeeder> frames_feeder_;
  std::unique_ptr<PipeFeeder> sound_feeder_;
  std::vector<std::uint8_t> last_;
};

// Throws std::runtime_error naming the step when an ffmpeg run did not end well.
void check_encoder_exit(std::string_view what, int exit_code);

}  // namespace quib::programs
