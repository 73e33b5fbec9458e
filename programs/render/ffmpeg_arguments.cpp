#include "programs/render/ffmpeg_arguments.h"

#include <fmt/format.h>

#include "programs/render/video_canvas.h"

namespace quib::programs {

namespace {

// Nearest-neighbour upscale of the canvas for sharing: an even factor keeps each canvas pixel
// a whole block of 4:2:0 chroma, so colours do not bleed into their neighbours.
constexpr int kSharingScale = 2;
// FFV1 splits each picture into slices, each with its own checksum, which a player's threads
// decode side by side.
constexpr int kLosslessSlices = 4;

std::string rate_text(FrameRate rate) {
  return fmt::format("{}/{}", rate.per_second_num, rate.per_second_den);
}

// Pipes are read in large blocks: with the default small reads ffmpeg spends more time on the
// reads than on copying what they bring.
constexpr const char* kPipeBlockBytes = "1048576";

// Every run: no reading of the terminal, only errors on standard error, and output that
// depends only on the input (no version strings, no random identifiers).
std::vector<std::string> common() {
  return {"-nostdin", "-hide_banner", "-loglevel", "error", "-fflags", "+bitexact"};
}

void add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
}

// Raw inputs need no probing, and probing one input while the other is not yet read could
// wait for data that is never written.
void add_no_probing(std::vector<std::string>& args) {
  add(args, {"-probesize", "32", "-analyzeduration", "0"});
}

void add_raw_frames_input(std::vector<std::string>& args, const VideoSettings& settings) {
  add_no_probing(args);
  add(args, {"-thread_queue_size", "64", "-blocksize", kPipeBlockBytes, "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size",
             fmt::format("{}x{}", settings.frame_size.width, settings.frame_size.height),
             "-framerate", rate_text(settings.rate),
             "-i", "pipe:0"});
}

void add_pcm_input(std::vector<std::string>& args, int sample_rate_hz) {
  add_no_probing(args);
  add(args, {"-thread_queue_size", "64", "-blocksize", kPipeBlockBytes, "-f", "s16le", "-ar", std::to_string(sample_rate_hz),
             "-ac", "1", "-i", "pipe:3"});
}

}  // namespace

std::vector<std::string> lossless_picture_arguments(const VideoSettings& settings) {
  auto args = common();
  add_raw_frames_input(args, settings);
  // The range coder with the small context model: files a third smaller than Golomb-Rice
  // coding makes of these busy screens, which on many cores also makes the whole render faster
  // (the muxer moves every repeated frame's packet). Every frame a key frame, as FFV1 always
  // is; packets flushed one by one so that none waits in a buffer for the next.
  add(args, {"-c:v", "ffv1", "-level", "3", "-coder", "1", "-context", "0", "-g", "1",
             "-slices", std::to_string(kLosslessSlices), "-threads", "1",
             "-flags", "+bitexact", "-flush_packets", "1", "-f", "avi", "pipe:1"});
  return args;
}

std::vector<std::string> lossless_muxer_arguments(const VideoSettings& settings) {
  auto args = common();
  add_no_probing(args);
  add(args, {"-thread_queue_size", "64", "-blocksize", kPipeBlockBytes, "-f", "avi", "-i",
             "pipe:0"});
  add_pcm_input(args, settings.sample_rate_hz);
  add(args, {"-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-aspect", "4:3", "-c:a", "flac",
             "-flags:a", "+bitexact", "-f", "matroska", "-y", settings.file.string()});
  return args;
}

std::vector<std::string> sharing_arguments(const VideoSettings& settings) {
  auto args = common();
  add_raw_frames_input(args, settings);
  if (settings.sound_file.empty())
    add_pcm_input(args, settings.sample_rate_hz);
  else
    add(args, {"-f", "wav", "-i", settings.sound_file.string()});
  add(args, {"-map", "0:v:0", "-map", "1:a:0", "-vf",
             fmt::format("scale=iw*{0}:ih*{0}:flags=neighbor,format=yuv420p", kSharingScale),
             "-aspect", "4:3", "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-tune",
             "animation", "-flags:v", "+bitexact", "-c:a", "aac", "-profile:a", "aac_low", "-b:a",
             "192k", "-ar", std::to_string(settings.sample_rate_hz), "-flags:a", "+bitexact", "-movflags", "+faststart", "-f",
             "mp4", "-y", settings.file.string()});
  return args;
}

}  // namespace quib::programs
