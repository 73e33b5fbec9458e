#pragma once
// The video's pictures on their way to ffmpeg, as an AVI (RIFF) stream of raw 24-bit pictures:
// the one simple container whose reader in ffmpeg takes an empty chunk as a frame that shows
// the picture before it. So each distinct picture crosses the pipe once, and ffmpeg knows every
// picture's moment (its frame number at the stream's exact rational rate) without being sent
// the repeats. A stream written to a pipe carries no index and no final sizes; ffmpeg needs
// neither.
#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "programs/render/video/timing.h"

namespace quib::programs {

// Everything before the first frame: the headers of one video stream of `size` pictures (B, G,
// R bytes, rows top to bottom) at `rate`, up to and with the 'movi' list's header.
std::vector<std::uint8_t> avi_stream_header(machine::PixelSize size, FrameRate rate);

// The header of one frame's chunk, whose data (a whole picture, or nothing for a repeat)
// follows; pictures of 24-bit rows are a multiple of four bytes long, so no chunk needs a pad.
std::vector<std::uint8_t> avi_frame_chunk_header(std::uint32_t data_bytes);

}  // namespace quib::programs
