#pragma once
// The picture that every frame of a video has, whatever mode the screen is in. The lossless
// video of a run whose frames all show pictures of one size keeps that size, the screen's own
// pixels; otherwise its frames are 720 x 400, the size of the text modes' pictures. The video
// for sharing is drawn on 640 x 400 (so that ffmpeg's final doubling makes 1280 x 800): mode
// 13's pixels become 2 x 2 blocks, mode 6's 1 x 2, and the text modes lose the ninth column of
// each character cell, the gap between glyphs. Either is shown at 4:3. A picture is stretched
// onto a canvas nearest-neighbour, so every screen pixel kept appears whole and the frame keeps
// no blend of neighbours. Pixels as B, G, R bytes, the layout that the encoders take without a
// conversion.
#include <cstdint>
#include <vector>

#include "machine/host.h"

namespace quib::programs {

inline constexpr machine::PixelSize kCommonCanvas{720, 400};
inline constexpr machine::PixelSize kSharingCanvas{640, 400};

inline std::size_t canvas_bytes(machine::PixelSize canvas) {
  return static_cast<std::size_t>(canvas.width) * canvas.height * 3;
}

// The screen pixel that canvas column x (row y) shows, for a picture `size` wide (high).
inline int source_of(int canvas_position, int canvas_size, int size) {
  return static_cast<int>(static_cast<std::int64_t>(canvas_position) * size / canvas_size);
}

// Fills `canvas` (resized to canvas_bytes(size)) with the picture.
void paint_canvas(const machine::ScreenPicture& picture, machine::PixelSize size,
                  std::vector<std::uint8_t>& canvas);

}  // namespace quib::programs
