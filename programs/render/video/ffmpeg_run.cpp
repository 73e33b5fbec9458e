#include "programs/render/video/ffmpeg_run.h"

#include "programs/render/video/avi_stream.h"
#include "programs/render/video/ffmpeg_arguments.h"

namespace quib::programs {

namespace {
// Frames that may wait for ffmpeg while it still opens its inputs.
constexpr std::size_t kQueuedFrames = 32;
}  // namespace

FfmpegVideoRun::FfmpegVideoRun(const std::filesystem::path& ffmpeg, const VideoSettings& settings)
    : kind_(settings.kind) {
  if (settings.frame_size.width % 4 != 0)
    throw std::logic_error("a canvas's rows of B, G, R bytes must fill whole 32-bit words");
  frames_.grow();
  ffmpeg_ =
      std::make_unique<ChildProcess>(ffmpeg, video_arguments(settings),
                                     std::vector<int>{frames_.read_end(), -1, settings.messages});
  frames_.close_read_end();
  frames_feeder_ = std::make_unique<PipeFeeder>(frames_.release_write_end(),
                                                kQueuedFrames * canvas_bytes(settings.frame_size));
  frames_feeder_->write(avi_stream_header(settings.frame_size, settings.rate));
}

FfmpegVideoRun::~FfmpegVideoRun() { ffmpeg_->kill(); }

std::vector<std::uint8_t> FfmpegVideoRun::repeats_then_picture_header(std::int64_t repeats) const {
  const auto empty = avi_frame_chunk_header(0);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(repeats + 1) * empty.size());
  for (std::int64_t i = 0; i < repeats; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
  const auto header = avi_frame_chunk_header(static_cast<std::uint32_t>(last_->size()));
  bytes.insert(bytes.end(), header.begin(), header.end());
  return bytes;
}

void FfmpegVideoRun::new_frame(const Canvas& canvas) {
  const std::int64_t repeats = repeats_held_;
  repeats_held_ = 0;
  last_ = canvas;
  frames_feeder_->write(repeats_then_picture_header(repeats), last_);
}

void FfmpegVideoRun::repeat_frame() {
  if (!last_) throw std::logic_error("a video cannot begin with a repeated frame");
  ++repeats_held_;
}

void FfmpegVideoRun::finish() {
  if (repeats_held_ > 0)
    frames_feeder_->write(repeats_then_picture_header(repeats_held_ - 1), last_);
  frames_feeder_->close();
  check_encoder_exit(
      kind_ == VideoKind::lossless ? "making the Matroska video" : "making the MP4 video",
      ffmpeg_->wait());
}

}  // namespace quib::programs
