#pragma once
// The picture every video frame has, whatever mode the screen is in: 720 x 400, the size of the
// text modes' pictures, shown at 4:3. Each screen picture is stretched onto it nearest-neighbour,
// so every pixel of the screen appears whole (mode 13's columns two or three times, mode 2's
// once or twice) and the frame keeps no blend of neighbours. Pixels as B, G, R, 0 bytes, the
// layout that the lossless encoder takes without a conversion.
#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace quib::tools {

inline constexpr int kCanvasWidth = 720;
inline constexpr int kCanvasHeight = 400;
inline constexpr std::size_t kCanvasBytes = std::size_t{kCanvasWidth} * kCanvasHeight * 4;

// The screen pixel that canvas column x (row y) shows, for a picture `size` wide (high).
inline int source_of(int canvas_position, int canvas_size, int size) {
  return static_cast<int>(static_cast<std::int64_t>(canvas_position) * size / canvas_size);
}

// Fills `canvas` (resized to kCanvasBytes) with the picture.
void paint_canvas(const platform::ScreenPicture& picture, std::vector<std::uint8_t>& canvas);

}  // namespace quib::tools
