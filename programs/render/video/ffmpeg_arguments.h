#pragma once
// The argument vector for ffmpeg: what its run reads, makes and writes.
#include <string>
#include <string_view>
#include <vector>

#include "programs/render/video/encoder.h"

namespace quib::programs {

// Every path goes to ffmpeg as a file: URL. A bare path is read as a URL when it looks like one
// (a folder named "tcp:" on the way), and as an option when it starts with "-".
inline constexpr std::string_view kFileUrl = "file:";
std::string file_url(const std::filesystem::path& path);

// The frames and the sound as one AVI stream on standard input, encoded into the settings'
// file as their kind says.
std::vector<std::string> video_arguments(const VideoSettings& settings);

}  // namespace quib::programs
