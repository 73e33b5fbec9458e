#pragma once
// The video file itself, made by Debian's ffmpeg program in one run from one AVI stream through
// a pipe (avi_stream.h: each distinct picture once, a repeat as an empty chunk, and between
// them the sound, read from a WAV file made beforehand).
//   .mkv  lossless for archiving: ZMBV (palette pictures) at a variable frame rate, FLAC (or
//         WavPack, sound_rates.h)
//   .mp4  for sharing: H.264 (yuv420p, no B-frames) at a variable frame rate, 1280 x 800 at
//         pixel aspect 5:6 (a nearest-neighbour doubling of the canvas), AAC-LC at the
//         rate of --rate
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "programs/render/video/canvas.h"
#include "programs/render/video/timing.h"

namespace quib::programs {

enum class VideoKind { lossless, sharing };

// The kind that a file name's extension asks for; nothing for any other extension.
std::optional<VideoKind> video_kind_of(const std::filesystem::path& file);

// The message when the encoder program is missing; nothing when it is there.
std::optional<std::string> missing_encoder_message();

struct VideoSettings {
  VideoKind kind = VideoKind::lossless;
  std::filesystem::path file;  // where ffmpeg writes (our own temporary file)
  FrameRate rate;
  machine::PixelSize frame_size = kCommonCanvas;  // the canvas (canvas.h)
  int sample_rate_hz = 48000;
  // The whole sound as a WAV file made beforehand, which goes into the stream a little ahead
  // of the frames it plays with. The encoders hold back frames before they write any, and
  // ffmpeg then wants sound ahead of the frames it has. Sound made as the run went could lag
  // behind: ffmpeg could wait on sound that the render had not made yet while the render
  // waited on ffmpeg to take frames, and when ffmpeg gave up on a full disk it waited for that
  // sound before it ended.
  std::filesystem::path sound_file;
  int messages = -1;  // where ffmpeg's messages go; -1 for our standard error
};

// A painted canvas, shared (never changed again) by the capture and the encoder's writer.
using Canvas = std::shared_ptr<const std::vector<std::uint8_t>>;

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;  // an unfinished video is abandoned: ffmpeg is stopped
  // The next frame, a canvas of the settings' frame size.
  virtual void new_frame(const Canvas& canvas) = 0;
  // The next frame, the same picture as the frame before.
  virtual void repeat_frame() = 0;
  // Ends the frames and waits until the file is complete. Throws std::runtime_error.
  virtual void finish() = 0;
};

// Starts ffmpeg. Throws std::runtime_error.
std::unique_ptr<VideoEncoder> start_video_encoder(const VideoSettings& settings);

// Throws std::runtime_error naming the step when an ffmpeg run did not end well.
void check_encoder_exit(std::string_view what, int exit_code);

}  // namespace quib::programs
