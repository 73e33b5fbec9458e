/*
 * Chooses the kind of video by the file's extension and starts ffmpeg for it, with one wording for
 * a missing ffmpeg whether asked about beforehand or thrown at the start.
 */
#include "programs/render/video/encoder.h"

#include <cctype>

#include <fmt/format.h>

#include "programs/render/video/child_process.h"
#include "programs/render/video/ffmpeg_run.h"

namespace quib::programs {

std::optional<VideoKind> video_kind_of(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // tolower takes no negative value but EOF, hence the cast for bytes above 7Fh; "A.MKV" gives
  // ".mkv".
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".mkv") return VideoKind::lossless;
  if (extension == ".mp4") return VideoKind::sharing;
  return std::nullopt;
}

std::optional<std::string> missing_encoder_message() {
  if (find_program("ffmpeg")) return std::nullopt;
  return "--video needs the ffmpeg program, which is not on PATH (install the Debian package "
         "ffmpeg)";
}

std::unique_ptr<VideoEncoder> start_video_encoder(const VideoSettings& settings) {
  const auto ffmpeg = find_program("ffmpeg");
  if (!ffmpeg) throw std::runtime_error(*missing_encoder_message());
  return std::make_unique<FfmpegVideoRun>(*ffmpeg, settings);
}

void check_encoder_exit(std::string_view what, int exit_code) {
  // An exit code from ChildProcess::wait counts signals too: SIGKILL gives 137 and throws here.
  if (exit_code != 0)
    throw std::runtime_error(fmt::format("ffmpeg failed while {} (exit code {})", what, exit_code));
}

}  // namespace quib::programs
