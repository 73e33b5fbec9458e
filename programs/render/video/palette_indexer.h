#pragma once
// The lossless video's pictures as palette indices, one byte a pixel: every screen this
// machine shows has at most 256 colours (mode 13's palette, the text modes' 16), so the
// pictures stay exact at a third of the bytes that cross the pipe and that the encoder reads.
// A colour keeps its slot for as long as any pixel of the picture shows it, so a picture that
// changes in a few places changes the indices only there, and a slot goes to a new colour only
// once no pixel shows its old one (the lowest such slot first).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/host.h"

namespace quib::programs {

inline constexpr int kPaletteSlots = 256;

// Each slot's colour as 0xRRGGBB.
using Palette = std::array<std::uint32_t, kPaletteSlots>;

struct IndexedPicture {
  std::shared_ptr<const std::vector<std::uint8_t>> indices;  // a byte a pixel, rows top down
  bool palette_changed = false;  // the palette differs from the one of the picture before
};

class PaletteIndexer {
 public:
  explicit PaletteIndexer(machine::PixelSize canvas);

  // A canvas of B, G, R bytes as indices into palette(). Throws std::runtime_error when the
  // picture has more than 256 colours.
  IndexedPicture index(std::shared_ptr<const std::vector<std::uint8_t>> canvas);
  // The slots no picture has used yet are black.
  const Palette& palette() const { return palette_; }

 private:
  // The colour's slot, or -1.
  int slot_of(std::uint32_t colour) const;
  // Writes the slots of the changed rows' pixels, marking those shown; true when every colour
  // had one, or else `new_colours` lists those without.
  bool index_rows(const std::vector<std::uint8_t>& canvas, const std::vector<bool>& changed,
                  std::vector<std::uint8_t>& indices, std::array<bool, kPaletteSlots>& shown,
                  std::vector<std::uint32_t>& new_colours) const;
  // The slots not shown go to the new colours, in order; false when there are too few.
  bool assign_slots(const std::vector<std::uint32_t>& new_colours,
                    const std::array<bool, kPaletteSlots>& shown);

  machine::PixelSize canvas_;
  std::shared_ptr<const std::vector<std::uint8_t>> previous_canvas_;
  std::shared_ptr<const std::vector<std::uint8_t>> previous_indices_;
  Palette palette_{};
  std::array<bool, kPaletteSlots> assigned_{};
  std::vector<std::uint8_t> slot_of_colour_;  // a guess, checked against the palette
};

}  // namespace quib::programs
