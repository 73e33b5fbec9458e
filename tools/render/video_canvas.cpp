/*
 * Stretches a screen picture onto the fixed canvas, looking up each column's source once and
 * converting a source row only the first time it appears.
 */
#include "tools/render/video_canvas.h"

#include <array>
#include <cstring>

namespace quib::tools {

void paint_canvas(const platform::ScreenPicture& picture, std::vector<std::uint8_t>& canvas) {
  canvas.resize(kCanvasBytes);
  std::array<int, kCanvasWidth> column{};
  // For a picture 320 wide, canvas columns 0 to 2 show source column 0, and columns 3 and 4 show
  // column 1.
  for (int x = 0; x < kCanvasWidth; ++x) column[x] = source_of(x, kCanvasWidth, picture.width);
  // No source row is -1, so canvas row 0 is always converted and the copy below never reads before
  // the buffer.
  int painted_source_row = -1;
  for (int y = 0; y < kCanvasHeight; ++y) {
    const int source_row = source_of(y, kCanvasHeight, picture.height);
    std::uint8_t* out = canvas.data() + static_cast<std::size_t>(y) * kCanvasWidth * 4;
    if (source_row == painted_source_row) {  // a row shown twice is copied whole
      std::memcpy(out, out - kCanvasWidth * 4, kCanvasWidth * 4);
      continue;
    }
    const std::uint8_t* in =
        picture.rgb.data() + static_cast<std::size_t>(source_row) * picture.width * 3;
    for (int x = 0; x < kCanvasWidth; ++x) {
      const std::uint8_t* pixel = in + static_cast<std::size_t>(column[x]) * 3;
      out[4 * x + 0] = pixel[2];
      out[4 * x + 1] = pixel[1];
      out[4 * x + 2] = pixel[0];
      out[4 * x + 3] = 0;
    }
    painted_source_row = source_row;
  }
}

}  // namespace quib::tools
