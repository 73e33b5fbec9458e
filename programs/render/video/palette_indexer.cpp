/*
 * Turns canvases into one-byte indices, reusing the work done for the picture before. index()
 * copies the previous indices and indexes again only the rows that changed; if that finds colours
 * without a slot, it assigns them slots that the picture does not show and runs over the same rows
 * once more. The palette, the table of guesses and the previous picture carry over between calls,
 * so pictures must come in the order they are shown.
 */
#include "programs/render/video/palette_indexer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quib::programs {

namespace {

constexpr std::size_t kColours = std::size_t{1} << 24;
constexpr std::uint32_t kNoColour = 0xffffffff;  // colours have 24 bits

std::uint32_t colour_at(const std::uint8_t* bgr) {
  return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

}  // namespace

// One byte for each 24-bit colour, 16 MiB in all, makes a lookup a single read.
PaletteIndexer::PaletteIndexer(machine::PixelSize canvas)
    : canvas_(canvas), slot_of_colour_(kColours, 0) {}

int PaletteIndexer::slot_of(std::uint32_t colour) const {
  // The table starts as zeros and keeps its entry when a slot passes to another colour, so the
  // guess counts only if the palette agrees. assigned_ is needed for black: an unused slot also
  // holds 0.
  const int slot = slot_of_colour_[colour];
  return assigned_[slot] && palette_[slot] == colour ? slot : -1;
}

bool PaletteIndexer::assign_slots(const std::vector<std::uint32_t>& new_colours,
                                  const std::array<bool, kPaletteSlots>& shown) {
  std::size_t next = 0;
  for (int slot = 0; slot < kPaletteSlots && next < new_colours.size(); ++slot) {
    // With slots 0 and 2 shown, two new colours take 1 and 3. The old colour's table entry may
    // stay, since slot_of() will reject it.
    if (shown[slot]) continue;
    palette_[slot] = new_colours[next];
    assigned_[slot] = true;
    slot_of_colour_[new_colours[next]] = static_cast<std::uint8_t>(slot);
    ++next;
  }
  return next == new_colours.size();
}

bool PaletteIndexer::index_rows(const std::vector<std::uint8_t>& canvas,
                                const std::vector<bool>& changed,
                                std::vector<std::uint8_t>& indices,
                                std::array<bool, kPaletteSlots>& shown,
                                std::vector<std::uint32_t>& new_colours) const {
  const auto width = static_cast<std::size_t>(canvas_.width);
  for (std::size_t row = 0; row < changed.size(); ++row) {
    if (!changed[row]) continue;
    const std::uint8_t* bgr = canvas.data() + row * width * 3;
    std::uint8_t* out = indices.data() + row * width;
    // A row shown twice (mode 13's on the 400-row canvas) is the row above again.
    if (row > 0 && std::memcmp(bgr, bgr - width * 3, width * 3) == 0) {
      // Rows go top down, so the row above is already filled in for this pass. Its colours are
      // marked here if it was indexed again, or by index() if it was kept.
      std::memcpy(out, out - width, width);
      continue;
    }
    // No pixel equals this value, so the first one in the row is looked up; after that only a
    // change of colour costs a lookup.
    std::uint32_t last = kNoColour;
    int slot = 0;
    for (std::size_t x = 0; x < width; ++x, bgr += 3) {
      const std::uint32_t colour = colour_at(bgr);
      if (colour != last) {
        last = colour;
        slot = slot_of(colour);
        if (slot >= 0) {
          shown[slot] = true;
        } else if (std::find(new_colours.begin(), new_colours.end(), colour) == new_colours.end()) {
          new_colours.push_back(colour);
        }
      }
      // A colour without a slot leaves a meaningless byte here, which the second pass replaces.
      out[x] = static_cast<std::uint8_t>(slot);
    }
  }
  return new_colours.empty();
}

IndexedPicture PaletteIndexer::index(std::shared_ptr<const std::vector<std::uint8_t>> canvas) {
  const auto width = static_cast<std::size_t>(canvas_.width);
  const auto height = static_cast<std::size_t>(canvas_.height);
  const std::size_t row_bytes = width * 3;
  // A copy, because the previous indices were handed out and may still be waiting to be written.
  auto indices = previous_indices_ ? std::make_shared<std::vector<std::uint8_t>>(*previous_indices_)
                                   : std::make_shared<std::vector<std::uint8_t>>(width * height);
  // Only the rows that differ from the picture before are indexed again.
  std::vector<bool> changed(height, true);
  if (previous_canvas_)
    for (std::size_t row = 0; row < height; ++row)
      changed[row] = std::memcmp(canvas->data() + row * row_bytes,
                                 previous_canvas_->data() + row * row_bytes, row_bytes) != 0;
  std::array<bool, kPaletteSlots> shown{};
  std::vector<std::uint32_t> new_colours;
  if (!index_rows(*canvas, changed, *indices, shown, new_colours)) {
    // Colours without a slot take the slots that no pixel of this picture shows: neither the
    // rows kept nor the known colours of the rows indexed again.
    for (std::size_t row = 0; row < height; ++row)
      if (!changed[row])
        for (std::size_t x = 0; x < width; ++x) shown[(*indices)[row * width + x]] = true;
    // Fails exactly when the colours shown and the new ones exceed 256 together: 200 shown leave
    // 56 slots, too few for 60 new colours.
    if (!assign_slots(new_colours, shown))
      throw std::runtime_error("a picture of more than 256 colours cannot be stored losslessly");
    std::vector<std::uint32_t> none;
    // Every colour now has a slot, so this pass adds nothing to `none`; new_colours stays as it
    // was for the result below.
    index_rows(*canvas, changed, *indices, shown, none);
  }
  // The canvas and its indices are kept as a pair: a row found equal to this canvas takes its
  // indices from that copy. The canvas must therefore not be altered after the call.
  previous_canvas_ = std::move(canvas);
  previous_indices_ = indices;
  return {std::move(indices), !new_colours.empty()};
}

}  // namespace quib::programs
