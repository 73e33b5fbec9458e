#pragma once
// The argument vectors for ffmpeg: what each of its runs reads, makes and writes.
#include <string>
#include <vector>

#include "programs/render/video_encoder.h"

namespace quib::programs {

// Raw canvas frames on standard input to FFV1 pictures in an AVI stream on standard output.
std::vector<std::string> lossless_picture_arguments(const VideoSettings& settings);
// That AVI stream on standard input and PCM on descriptor 3, muxed into a Matroska file.
std::vector<std::string> lossless_muxer_arguments(const VideoSettings& settings);
// Raw canvas frames on standard input and PCM on descriptor 3, encoded into an MP4 file.
std::vector<std::string> sharing_arguments(const VideoSettings& settings);

}  // namespace quib::programs
