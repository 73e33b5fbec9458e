/*
 * Stretches a screen picture onto a canvas by nearest neighbour, turning R, G, B into B, G, R.
 * Source columns are worked out once for all rows, and a repeated source row is copied from the
 * canvas row above.
 */
#include "programs/render/video_canvas.h"

#include <cstring>

namespace quib::programs {

void paint_canvas(const machine::ScreenPicture& picture, machine::PixelSize size,
                  std::vector<std::uint8_t>& canvas) {
  canvas.resize(canvas_bytes(size));
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 3;
  std::vector<int> column(static_cast<std::size_t>(size.width));
  // From 720 to 640 columns, x = 7 takes source column 7 and x = 8 takes 9, so column 8 is
  // dropped.
  for (int x = 0; x < size.width; ++x) column[x] = source_of(x, size.width, picture.width);
  // No source row is -1, so row 0 is painted and never copied from before the canvas.
  int painted_source_row = -1;
  for (int y = 0; y < size.height; ++y) {
    const int source_row = source_of(y, size.height, picture.height);
    std::uint8_t* out = canvas.data() + static_cast<std::size_t>(y) * row_bytes;
    if (source_row == painted_source_row) {  // a row shown twice is copied whole
      std::memcpy(out, out - row_bytes, row_bytes);
      continue;
    }
    const std::uint8_t* in =
        picture.rgb.data() + static_cast<std::size_t>(source_row) * picture.width * 3;
    for (int x = 0; x < size.width; ++x) {
      const std::uint8_t* pixel = in + static_cast<std::size_t>(column[x]) * 3;
      out[3 * x + 0] = pixel[2];
      out[3 * x + 1] = pixel[1];
      out[3 * x + 2] = pixel[0];
    }
    painted_source_row = source_row;
  }
}

}  // namespace quib::programs
