/*
 * Sends one video to ffmpeg as a single AVI stream through a bounded queue. The constructor starts
 * the process and queues the stream header, new_frame() queues pictures with the sound due before
 * them, and finish() sends what is left and checks the exit. repeat_frame() only counts; the count
 * goes out as empty chunks ahead of the next picture. frames_sent_ and samples_sent_ together
 * decide when sound is due, so both must advance exactly with the chunks written.
 */
#include "programs/render/video/ffmpeg_run.h"

#include <algorithm>

#include "programs/render/video/avi_stream.h"
#include "programs/render/video/ffmpeg_arguments.h"

namespace quib::programs {

namespace {
// Frames that may wait for ffmpeg while it still opens its input.
constexpr std::size_t kQueuedFrames = 32;
// The sound goes in chunks of this many samples, each one sent before the first frame that
// plays while it does.
constexpr std::int64_t kSoundChunkSamples = 4096;

__extension__ typedef __int128 Wide;
}  // namespace

FfmpegVideoRun::FfmpegVideoRun(const std::filesystem::path& ffmpeg, const VideoSettings& settings)
    : kind_(settings.kind),
      rate_(settings.rate),
      sample_rate_hz_(settings.sample_rate_hz),
      sound_(settings.sound_file, settings.sample_rate_hz) {
  // AVI rows are padded to four bytes. A width divisible by 4 needs no padding at one byte a pixel
  // or at three: 720 gives 720 or 2160 bytes.
  if (settings.frame_size.width % 4 != 0)
    throw std::logic_error("a canvas's rows must fill whole 32-bit words");
  const AviPixels pixels = kind_ == VideoKind::lossless ? AviPixels::pal8 : AviPixels::bgr24;
  if (pixels == AviPixels::pal8) indexer_.emplace(settings.frame_size);
  frames_.grow();
  ffmpeg_ =
      std::make_unique<ChildProcess>(ffmpeg, video_arguments(settings),
                                     std::vector<int>{frames_.read_end(), -1, settings.messages});
  // The child then holds the reading side alone, so its end breaks the pipe instead of leaving a
  // write blocked.
  frames_.close_read_end();
  frames_feeder_ = std::make_unique<PipeFeeder>(
      frames_.release_write_end(), kQueuedFrames * avi_picture_bytes(settings.frame_size, pixels));
  frames_feeder_->write(
      avi_stream_header({settings.frame_size, settings.rate, pixels, settings.sample_rate_hz}));
}

// Runs before the members are destroyed: the feeder joins its thread, which could otherwise stay
// blocked writing to an ffmpeg that has stopped reading.
FfmpegVideoRun::~FfmpegVideoRun() { ffmpeg_->kill(); }

void FfmpegVideoRun::add_sound_chunk(std::vector<std::uint8_t>& bytes) {
  const std::size_t header_at = bytes.size();
  // The size is known only after the read, so a header of size 0 holds the place and is
  // overwritten below. A full chunk states 4096 * 2 = 8192 bytes.
  const auto header = avi_sound_chunk_header(0);
  bytes.insert(bytes.end(), header.begin(), header.end());
  const std::int64_t samples = sound_.read(kSoundChunkSamples, bytes);
  const auto size = avi_sound_chunk_header(static_cast<std::uint32_t>(samples * kSoundSampleBytes));
  std::copy(size.begin(), size.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header_at));
  samples_sent_ += samples;
}

void FfmpegVideoRun::add_sound_for_next_frame(std::vector<std::uint8_t>& bytes) {
  // The samples whose moments fall before the end of the frame: of those before its successor.
  const Wide frame_end_samples = Wide{frames_sent_ + 1} * rate_.per_second_den * sample_rate_hz_;
  // Both sides are multiplied out, so no rounding builds up. At 60 frames a second and 48000 Hz a
  // frame lasts 800 samples: the first chunk of 4096 goes before frame 0 and the next before frame
  // 5, which ends at 4800.
  while (!sound_.at_end() && Wide{samples_sent_} * rate_.per_second_num < frame_end_samples)
    add_sound_chunk(bytes);
}

std::vector<std::uint8_t> FfmpegVideoRun::chunks_before_picture(std::int64_t repeats,
                                                                bool new_palette) {
  const auto empty = avi_frame_chunk_header(0);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(repeats + 1) * empty.size());
  for (std::int64_t i = 0; i < repeats; ++i, ++frames_sent_) {
    add_sound_for_next_frame(bytes);
    bytes.insert(bytes.end(), empty.begin(), empty.end());
  }
  add_sound_for_next_frame(bytes);
  // ffmpeg gives a palette to the picture that comes next.
  if (new_palette) {
    const auto palette = avi_palette_chunk(indexer_->palette());
    bytes.insert(bytes.end(), palette.begin(), palette.end());
  }
  // The size comes from last_, so the caller must have put the new picture there already.
  const auto header = avi_frame_chunk_header(static_cast<std::uint32_t>(last_->size()));
  bytes.insert(bytes.end(), header.begin(), header.end());
  ++frames_sent_;
  return bytes;
}

void FfmpegVideoRun::new_frame(const Canvas& canvas) {
  const std::int64_t repeats = repeats_held_;
  repeats_held_ = 0;
  bool new_palette = false;
  if (indexer_) {
    IndexedPicture indexed = indexer_->index(canvas);
    last_ = std::move(indexed.indices);
    new_palette = indexed.palette_changed;
  } else {
    last_ = canvas;
  }
  // The queue shares the picture with last_, which is kept because finish() may have to send it
  // again.
  frames_feeder_->write(chunks_before_picture(repeats, new_palette), last_);
}

void FfmpegVideoRun::repeat_frame() {
  if (!last_) throw std::logic_error("a video cannot begin with a repeated frame");
  ++repeats_held_;
}

void FfmpegVideoRun::finish() {
  // Three held repeats become two empty chunks and the whole picture. Its palette has already been
  // sent.
  if (repeats_held_ > 0) frames_feeder_->write(chunks_before_picture(repeats_held_ - 1), last_);
  // The sound that plays after the last frame's moment (the last frame lasts to the video's end).
  while (!sound_.at_end()) {
    std::vector<std::uint8_t> bytes;
    add_sound_chunk(bytes);
    frames_feeder_->write(std::move(bytes));
  }
  // ffmpeg sees the end of its input only when the pipe closes, so waiting for it before this
  // would not end.
  frames_feeder_->close();
  check_encoder_exit(
      kind_ == VideoKind::lossless ? "making the Matroska video" : "making the MP4 video",
      ffmpeg_->wait());
}

}  // namespace quib::programs
