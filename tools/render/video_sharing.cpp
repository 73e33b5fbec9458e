/*
 * Feeds raw frames and sound to an ffmpeg child over two pipes, then closes them and checks how it
 * exited.
 */
#include "tools/render/video_sharing.h"

#include "tools/render/ffmpeg_arguments.h"

namespace quib::tools {

SharingEncoder::SharingEncoder(const std::filesystem::path& ffmpeg,
                               const VideoSettings& settings) {
  frames_.grow();
  sound_.grow();
  ffmpeg_ = std::make_unique<platform::ChildProcess>(
      ffmpeg, sharing_arguments(settings),
      std::vector<int>{frames_.read_end(), -1, -1, sound_.read_end()});
  // With the parent's read ends closed, a write fails once ffmpeg has gone instead of blocking on
  // a full pipe.
  frames_.close_read_end();
  sound_.close_read_end();
}

SharingEncoder::~SharingEncoder() { ffmpeg_->kill(); }

void SharingEncoder::new_frame(std::span<const std::uint8_t> canvas) {
  // Kept so that repeat_frame can send the same bytes again, which needs an earlier new_frame.
  last_.assign(canvas.begin(), canvas.end());
  platform::write_all(frames_.write_end(), last_);
}

void SharingEncoder::repeat_frame() { platform::write_all(frames_.write_end(), last_); }

void SharingEncoder::audio(std::span<const std::int16_t> samples) {
  platform::write_all(sound_.write_end(),
                      {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()});
}

void SharingEncoder::finish() {
  // Closing the write ends gives ffmpeg its end of input; waiting for it first could block
  // forever.
  frames_.close_write_end();
  sound_.close_write_end();
  check_encoder_exit("making the MP4 video", ffmpeg_->wait());
}

}  // namespace quib::tools
