#pragma once
// The video on its way to ffmpeg, as an AVI (RIFF) stream of raw pictures (24-bit, or 8-bit
// palette indices whose palette comes in a chunk of its own whenever it changes) and the PCM
// sound between them, each chunk of sound before the frames it plays with: the one simple
// container whose reader in ffmpeg takes an empty chunk as a frame that shows
// the picture before it. So each distinct picture crosses the pipe once, and ffmpeg knows every
// picture's moment (its frame number at the stream's exact rational rate) without being sent
// the repeats. A stream written to a pipe carries no index and no final sizes; ffmpeg needs
// neither.
#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "programs/render/video/palette_indexer.h"
#include "programs/render/video/timing.h"

namespace quib::programs {

enum class AviPixels {
  bgr24,  // B, G, R bytes
  pal8,   // palette indices; the palette starts black
};

// The bytes of one picture; rows whose width is a multiple of four need no padding.
std::uint32_t avi_picture_bytes(machine::PixelSize size, AviPixels pixels);

struct AviStreams {
  machine::PixelSize size;  // of the pictures, whose rows run top to bottom
  FrameRate rate;
  AviPixels pixels = AviPixels::bgr24;
  int sound_rate_hz = 0;  // of the 16-bit mono sound in the second stream; 0 for none
};

// Everything before the first chunk: the headers of the streams, up to and with the 'movi'
// list's header.
std::vector<std::uint8_t> avi_stream_header(const AviStreams& streams);

// The header of one frame's chunk, whose data (a whole picture, or nothing for a repeat)
// follows; pictures are a multiple of four bytes long, so no chunk needs a pad.
std::vector<std::uint8_t> avi_frame_chunk_header(std::uint32_t data_bytes);

// The header of a chunk of sound, whose samples follow (little-endian; always a whole number
// of bytes pairs, so no chunk needs a pad).
std::vector<std::uint8_t> avi_sound_chunk_header(std::uint32_t data_bytes);

// A whole palette for the pictures that follow, as a palette-change chunk.
std::vector<std::uint8_t> avi_palette_chunk(const Palette& palette);

}  // namespace quib::programs
