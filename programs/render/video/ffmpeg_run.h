#pragma once
// Either video: one ffmpeg run that reads one AVI stream on its standard input, the frames and
// the sound from the settings' sound file between them. The lossless video's pictures go as
// palette indices, the other's as the canvas's own bytes.
#include <memory>
#include <optional>
#include <vector>

#include "programs/render/video/child_process.h"
#include "programs/render/video/encoder.h"
#include "programs/render/video/palette_indexer.h"
#include "programs/render/video/pipe_feeder.h"
#include "programs/render/video/wav_samples.h"

namespace quib::programs {

class FfmpegVideoRun : public VideoEncoder {
 public:
  FfmpegVideoRun(const std::filesystem::path& ffmpeg, const VideoSettings& settings);
  ~FfmpegVideoRun() override;

  void new_frame(const Canvas& canvas) override;
  void repeat_frame() override;
  void finish() override;

 private:
  // The chunks of the repeats held, each after the sound that plays with it, then the
  // picture's sound, its palette when that is new, and the header of its chunk.
  std::vector<std::uint8_t> chunks_before_picture(std::int64_t repeats, bool new_palette = false);
  // Chunks of sound until the sound sent reaches the end of the next frame (or the file's).
  void add_sound_for_next_frame(std::vector<std::uint8_t>& bytes);
  void add_sound_chunk(std::vector<std::uint8_t>& bytes);

  VideoKind kind_;
  FrameRate rate_;
  int sample_rate_hz_ = 0;
  std::optional<PaletteIndexer> indexer_;  // for the lossless video
  WavSamples sound_;
  std::int64_t frames_sent_ = 0;
  std::int64_t samples_sent_ = 0;
  Pipe frames_;
  std::unique_ptr<ChildProcess> ffmpeg_;
  std::unique_ptr<PipeFeeder> frames_feeder_;
  // The last picture as sent, and the repeats of it not sent yet: the video's last frame goes
  // as a whole picture, so that the video stream lasts to its last moment in every player.
  Canvas last_;
  std::int64_t repeats_held_ = 0;
};

}  // namespace quib::programs
