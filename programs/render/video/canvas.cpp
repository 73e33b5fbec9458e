/*
 * Picks the picture size for a lossless video and paints RGB pictures at that size as B, G, R
 * bytes, taking one source pixel for each canvas pixel without blending.
 */
#include "programs/render/video/canvas.h"

#include <cstring>

namespace quib::programs {

machine::PixelSize lossless_canvas(std::optional<machine::PixelSize> frames_size,
                                   std::optional<HeldScreen> held) {
  if (!frames_size) return kCommonCanvas;
  if (!held || held->size == *frames_size) return *frames_size;
  // Reached only when the held screen's size differs from the frames'; any other mismatch falls
  // back to the common canvas.
  if (*frames_size == kModeThirteen && held->text_columns == 40 && held->size == kCommonCanvas)
    return kModeThirteenWithText;
  return kCommonCanvas;
}

void paint_canvas(const machine::ScreenPicture& picture, machine::PixelSize size,
                  std::vector<std::uint8_t>& canvas, const std::vector<bool>* changed_rows) {
  // With `changed_rows`, indexed by source row, skipped rows keep what the canvas already holds,
  // so it must come in with the previous picture at this same size.
  canvas.resize(canvas_bytes(size));
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 3;
  std::vector<int> column(static_cast<std::size_t>(size.width));
  for (int x = 0; x < size.width; ++x) column[x] = source_of(x, size.width, picture.width);
  int painted_source_row = -1;
  for (int y = 0; y < size.height; ++y) {
    const int source_row = source_of(y, size.height, picture.height);
    if (changed_rows != nullptr && !(*changed_rows)[static_cast<std::size_t>(source_row)]) continue;
    std::uint8_t* out = canvas.data() + static_cast<std::size_t>(y) * row_bytes;
    // If canvas rows 10 and 11 both map to source row 5, row 10 is converted and row 11 copies it.
    // The initial -1 keeps the first row from reading above the canvas.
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
