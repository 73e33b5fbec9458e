#pragma once
// Either video: one ffmpeg run that reads the frames as an AVI stream on its standard input and
// the sound from the settings' sound file.
#include <memory>
#include <vector>

#include "platform/child_process.h"
#include "programs/render/pipe_feeder.h"
#include "programs/render/video_encoder.h"

namespace quib::programs {

class FfmpegVideoRun : public VideoEncoder {
 public:
  FfmpegVideoRun(const std::filesystem::path& ffmpeg, const VideoSettings& settings);
  ~FfmpegVideoRun() override;

  void new_frame(std::span<const std::uint8_t> canvas) override;
  void repeat_frame() override;
  void finish() override;

 private:
  void send_repeats(std::int64_t count);

  VideoKind kind_;
  platform::Pipe frames_;
  std::unique_ptr<platform::ChildProcess> ffmpeg_;
  std::unique_ptr<PipeFeeder> frames_feeder_;
  // The last picture, and the repeats of it not sent yet: the video's last frame goes as a
  // whole picture, so that the video stream lasts to its last moment in every player.
  std::vector<std::uint8_t> last_;
  std::int64_t repeats_held_ = 0;
};

}  // namespace quib::programs
