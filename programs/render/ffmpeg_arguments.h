#pragma once
// The argument vector for ffmpeg: what its run reads, makes and writes.
#include <string>
#include <vector>

#include "programs/render/video_encoder.h"

namespace quib::programs {

// The frames as an AVI stream on standard input and the sound from the settings' sound file,
// encoded into the settings' file as their kind says.
std::vector<std::string> video_arguments(const VideoSettings& settings);

}  // namespace quib::programs
