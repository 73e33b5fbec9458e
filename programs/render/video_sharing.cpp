#include "programs/render/video_sharing.h"

#include "programs/render/ffmpeg_arguments.h"
#include "programs/render/video_canvas.h"

namespace quib::programs {

namespace {
// Half a second of frames may wait for ffmpeg while it still reads the sound.
constexpr std::size_t kQueuedFrames = 32;
}  // namespace

SharingEncoder::SharingEncoder(const std::filesystem::path& ffmpeg,
                               const VideoSettings& settings) {
  frames_.grow();
  sound_.grow();
  ffmpeg_ = std::make_unique<platform::ChildProcess>(
      ffmpeg, sharing_arguments(settings),
      std::vector<int>{frames_.read_end(), -1, settings.messages, sound_.read_end()});
  frames_.close_read_end();
  sound_.close_read_end();
  frames_feeder_ = std::make_unique<PipeFeeder>(frames_.release_write_end(), kQueuedFrames * canvas_bytes(settings.frame_size));
  if (settings.sound_file.empty())
    sound_feeder_ = std::make_unique<PipeFeeder>(sound_.release_write_end());
}

SharingEncoder::~SharingEncoder() { ffmpeg_->kill(); }

void SharingEncoder::new_frame(std::span<const std::uint8_t> canvas) {
  last_.assign(canvas.begin(), canvas.end());
  frames_feeder_->write(last_);
}

void SharingEncoder::repeat_frame() { frames_feeder_->write(last_); }

void SharingEncoder::audio(std::span<const std::int16_t> samples) {
  if (!sound_feeder_) return;  // the sound comes from its file
  // PCM in the machine's byte order, which is the little-endian order ffmpeg is told.
  sound_feeder_->write({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()});
}

void SharingEncoder::finish() {
  frames_feeder_->close();
  if (sound_feeder_) sound_feeder_->close();
  check_encoder_exit("making the MP4 video", ffmpeg_->wait());
}

}  // namespace quib::programs
