#pragma once
// The video file itself, made by Debian's ffmpeg program, fed through pipes: frames on one, the
// speaker's samples (16-bit mono PCM) on another, both in the order of virtual time.
//   .mkv  lossless for archiving: FFV1 pictures, FLAC sound
//   .mp4  for sharing: H.264 (yuv420p) after a nearest-neighbour upscale by 2, AAC-LC at the
//         rate of --rate
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "programs/render/video_canvas.h"
#include "programs/render/video_timing.h"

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
  machine::PixelSize frame_size = kCommonCanvas;  // the canvas (video_canvas.h)
  int sample_rate_hz = 48000;
  // The whole sound as a WAV file made beforehand, for the .mp4: its encoder holds back many
  // frames before it writes any, and ffmpeg then wants sound far ahead of the frames it has;
  // from a file it takes what it wants. Empty: the sound comes through audio().
  std::filesystem::path sound_file;
  int messages = -1;  // where ffmpeg's messages go; -1 for our standard error
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;  // an unfinished video is abandoned: ffmpeg is stopped
  // The next frame, a canvas of the settings' frame size.
  virtual void new_frame(std::span<const std::uint8_t> canvas) = 0;
  // The next frame, the same picture as the frame before.
  virtual void repeat_frame() = 0;
  virtual void audio(std::span<const std::int16_t> samples) = 0;
  // Ends both streams and waits until the file is complete. Throws std::runtime_error.
  virtual void finish() = 0;
};

// Starts ffmpeg. Throws std::runtime_error.
std::unique_ptr<VideoEncoder> start_video_encoder(const VideoSettings& settings);

}  // namespace quib::programs
