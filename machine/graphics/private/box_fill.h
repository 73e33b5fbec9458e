#pragma once
// The filled box: the rows between two corners, clamped into the clip rectangle, each written
// as one run in the cursor's draw colour.
#include <algorithm>

#include "machine/graphics/pixel_layer.h"

namespace quib::machine::graphics {

template <class Layer>
void fill_box(Machine& m, Point a, Point b) {
  const GraphicsCursor& cursor = m.graphics.cursor;
  const ClipRect& clip = cursor.clip_rect;
  int xmin = std::min(a.x, b.x), xmax = std::max(a.x, b.x);
  int ymin = std::min(a.y, b.y), ymax = std::max(a.y, b.y);
  if (xmax < clip.left || xmin > clip.right || ymax < clip.top || ymin > clip.bottom) return;
  xmin = std::clamp<int>(xmin, clip.left, clip.right);
  xmax = std::clamp<int>(xmax, clip.left, clip.right);
  ymin = std::clamp<int>(ymin, clip.top, clip.bottom);
  ymax = std::clamp<int>(ymax, clip.top, clip.bottom);
  std::uint8_t* mem = Layer::memory(m.video);
  PixelAddress at = Layer::locate(xmin, ymin);
  for (int y = ymin; y <= ymax; ++y) {
    Layer::fill_run(mem, at, xmax - xmin + 1, cursor.draw_colour);
    at = Layer::next_row(at);
  }
  ++m.video.version;
}

}  // namespace quib::machine::graphics
