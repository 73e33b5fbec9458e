// The lossless video's pictures as palette indices: every pixel's slot holds its colour, a
// colour keeps its slot while any pixel shows it, and a new colour takes the lowest slot that
// no pixel shows any more. Canvases are B, G, R bytes, as the capture paints them.
#include "programs/render/video/palette_indexer.h"

#include <gtest/gtest.h>

namespace quib::programs {
namespace {

constexpr machine::PixelSize kSize{4, 3};

using Colours = std::vector<std::uint32_t>;  // 0xRRGGBB, a pixel each, rows top down

std::shared_ptr<const std::vector<std::uint8_t>> canvas_of(const Colours& colours) {
  auto canvas = std::make_shared<std::vector<std::uint8_t>>();
  for (const std::uint32_t c : colours) {
    canvas->push_back(static_cast<std::uint8_t>(c));
    canvas->push_back(static_cast<std::uint8_t>(c >> 8));
    canvas->push_back(static_cast<std::uint8_t>(c >> 16));
  }
  return canvas;
}

// The pictures in turn; after each, every pixel's slot must hold its colour.
std::vector<IndexedPicture> index_all(PaletteIndexer& indexer,
                                      const std::vector<Colours>& pictures) {
  std::vector<IndexedPicture> indexed;
  for (const Colours& picture : pictures) {
    indexed.push_back(indexer.index(canvas_of(picture)));
    for (std::size_t p = 0; p < picture.size(); ++p)
      EXPECT_EQ(indexer.palette()[(*indexed.back().indices)[p]], picture[p])
          << "picture " << indexed.size() - 1 << ", pixel " << p;
  }
  return indexed;
}

TEST(PaletteIndexer, ColoursKeepTheirSlotsAndNewOnesTakeTheLowestFreeSlot) {
  constexpr std::uint32_t a = 0x102030, b = 0xa0b0c0, c = 0x000000, d = 0xffffff;
  PaletteIndexer indexer(kSize);
  const auto indexed = index_all(indexer, {
                                              {a, a, b, b, a, a, a, a, b, b, b, b},
                                              // c comes to the middle row: a and b keep their slots
                                              {a, a, b, b, c, c, c, c, b, b, b, b},
                                              // b is gone, so d takes its slot; a and c keep theirs
                                              {a, a, d, d, c, c, c, c, a, a, a, a},
                                              // the same colours elsewhere: no new palette
                                              {d, d, a, a, c, c, c, c, d, d, d, d},
                                          });
  using Indices = std::vector<std::uint8_t>;
  EXPECT_EQ(*indexed[0].indices, (Indices{0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(*indexed[1].indices, (Indices{0, 0, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1}));
  EXPECT_EQ(*indexed[2].indices, (Indices{0, 0, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}));
  EXPECT_EQ(*indexed[3].indices, (Indices{1, 1, 0, 0, 2, 2, 2, 2, 1, 1, 1, 1}));
  const std::vector<bool> palette_changed{true, true, true, false};
  for (std::size_t i = 0; i < indexed.size(); ++i)
    EXPECT_EQ(indexed[i].palette_changed, palette_changed[i]) << "picture " << i;
  EXPECT_EQ(indexer.palette()[3], 0x000000u) << "a slot never used stays black";
}

// Many pictures of up to 256 colours, each a shift of the one before with some rows new, as
// a fade and a scroll make them.
TEST(PaletteIndexer, EveryPixelOfAChangingSequenceStaysItsColour) {
  constexpr machine::PixelSize size{16, 16};
  PaletteIndexer indexer(size);
  std::vector<Colours> pictures;
  for (std::uint32_t step = 0; step < 40; ++step) {
    Colours picture;
    for (std::uint32_t p = 0; p < 256; ++p) {
      const std::uint32_t row = p / 16;
      // Rows below the step's line scroll through the colours; those above keep theirs.
      const std::uint32_t shade = row < step % 16 ? p : (p + 7 * step) % 256;
      picture.push_back(shade * 0x010101u ^ (step / 10) * 0x400000u);
    }
    pictures.push_back(std::move(picture));
  }
  index_all(indexer, pictures);
}

TEST(PaletteIndexer, APictureOfMoreThan256ColoursIsRefused) {
  PaletteIndexer indexer({257, 1});
  Colours picture;
  for (std::uint32_t p = 0; p < 257; ++p) picture.push_back(p * 3);
  EXPECT_THROW(indexer.index(canvas_of(picture)), std::runtime_error);
}

}  // namespace
}  // namespace quib::programs
