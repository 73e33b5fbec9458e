#pragma once
// Either video: one ffmpeg run that reads the frames as an AVI stream on its standard input and
// the sound from the settings' sound file.
#include <memory>
#include <vector>

#include "programs/render/video/child_process.h"
#include "programs/render/video/encoder.h"
#include "programs/render/video/pipe_feeder.h"

namespace quib::programs {

class FfmpegVideoRun : public VideoEncoder {
 public:
  FfmpegVideoRun(const std::filesystem::path& ffmpeg, const VideoSettings& settings);
  ~FfmpegVideoRun() override;

  void new_frame(const Canvas& canvas) override;
  void repeat_frame() override;
  void finish() override;

 private:
  // The chunks of the repeats held, then the header of a picture's chunk.
  std::vector<std::uint8_t> repeats_then_picture_header(std::int64_t repeats) const;

  VideoKind kind_;
  Pipe frames_;
  std::unique_ptr<ChildProcess> ffmpeg_;
  std::unique_ptr<PipeFeeder> frames_feeder_;
  // The last picture, and the repeats of it not sent yet: the video's last frame goes as a
  // whole picture, so that the video stream lasts to its last moment in every player.
  Canvas last_;
  std::int64_t repeats_held_ = 0;
};

}  // namespace quib::programs
