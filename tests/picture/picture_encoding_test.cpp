/*
 * Pins down, byte by byte, the memory-image format (a 7-byte header, then the data) and the screen
 * data of modes 13h and 2, and checks the dithers that turn grey into two levels. The layout tests
 * light a few chosen pixels and look for them at offsets worked out by hand. The dither tests
 * measure the share of lit pixels instead, over the whole picture and tile by tile.
 */
#include "media/picture_encoding.h"

#include <numeric>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quib::media {
namespace {

GreyImage flat_grey(int width, int height, std::uint8_t grey) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, grey)};
}

TEST(MemoryImageHeader, LittleEndianFieldsAfterTheTag) {
  const auto bytes = encode_header({.segment = 0xA000, .offset = 0x0102, .length = 0xFA00});
  // After the tag FD come three words, low byte first: segment A000 as 00 A0, offset 0102 as 02
  // 01, length FA00 as 00 FA.
  const std::array<std::uint8_t, 7> expected = {0xFD, 0x00, 0xA0, 0x02, 0x01, 0x00, 0xFA};
  EXPECT_EQ(bytes, expected);
  const auto back = decode_header(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (MemoryImageHeader{.segment = 0xA000, .offset = 0x0102, .length = 0xFA00}));
  // Six bytes are one short of a header, which gives no value.
  EXPECT_FALSE(decode_header(std::span(bytes).first(6)).has_value());
}

TEST(MemoryImage, HeaderCountsTheDataAndRefusesMoreThanAWord) {
  const std::vector<std::uint8_t> data = {1, 2, 3};
  const auto file = memory_image(0xB800, 11, data);
  const std::vector<std::uint8_t> expected = {0xFD, 0x00, 0xB8, 11, 0, 3, 0, 1, 2, 3};
  EXPECT_EQ(file, expected);
  // The length field is 16 bits wide, so 65535 bytes is the most it can count.
  EXPECT_THROW(memory_image(0, 0, std::vector<std::uint8_t>(65536)), std::invalid_argument);
}

TEST(Mode13Data, GreyValuesAreRegistersRowByRowFromTheOffset) {
  GreyImage image = flat_grey(kMode13Width, kMode13Height, 0);
  image.pixels[320] = 77;     // (0, 1)
  image.pixels[63999] = 200;  // (319, 199)
  const auto whole = mode13_picture_file(image);
  ASSERT_EQ(whole.size(), 7u + 64000u);
  EXPECT_EQ(whole[7 + 320], 77);
  EXPECT_EQ(whole[7 + 63999], 200);
  const auto shifted = mode13_data(image, 300);
  ASSERT_EQ(shifted.size(), 64000u - 300u);
  EXPECT_EQ(shifted[20], 77);  // loaded at 300, data byte 20 lands on offset 320
  EXPECT_THROW(mode13_data(flat_grey(320, 199, 0)), std::invalid_argument);
  // The picture has 64000 bytes, so this offset would leave none of them.
  EXPECT_THROW(mode13_data(image, 64000), std::invalid_argument);
}

TEST(Mode2Data, InterleavedBanksStandAlignedAtTheOffset) {
  TwoLevelImage image{kMode2Width, kMode2Height,
                      std::vector<std::uint8_t>(kMode2Width * kMode2Height, 0)};
  // A byte holds eight pixels, the leftmost in its highest bit. Even rows start at 0 and odd rows
  // at 8192, 80 bytes each, so (639, 199) is in byte 8192 + 99 * 80 + 79 = 16191, the last one
  // shown.
  const auto set = [&](int x, int y) { image.pixels[static_cast<std::size_t>(y) * 640 + x] = 1; };
  set(88, 0);     // first pixel of byte 11 of row 0
  set(0, 1);      // row 1 starts the odd bank
  set(639, 199);  // last byte of the odd bank, lowest bit
  set(13, 2);     // row 2: offset 80 + 1, mask 04h
  const auto data = mode2_data(image, 11);
  ASSERT_EQ(data.size(), kMode2ShownBytes - 11);
  EXPECT_EQ(data[0], 0x80);
  // Row 1 starts at 8192, and the data starts at offset 11: 8192 - 11 = 8181.
  EXPECT_EQ(data[8181], 0x80);
  EXPECT_EQ(data[81 - 11], 0x04);
  EXPECT_EQ(data.back(), 0x01);
  const auto file = mode2_picture_file(image, 11);
  const auto header = decode_header(file);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(*header, (MemoryImageHeader{.segment = 0xB800,
                                        .offset = 11,
                                        .length = static_cast<std::uint16_t>(16192 - 11)}));
  // Counting the lit bits of all the data shows that the four pixels set nothing else, the gap
  // between the banks included.
  const int lit = std::accumulate(data.begin(), data.end(), 0,
                                  [](int n, std::uint8_t b) { return n + __builtin_popcount(b); });
  EXPECT_EQ(lit, 4);
}

TEST(Dither, NamesAndThreshold) {
  EXPECT_EQ(dither_by_name("floyd"), Dither::floyd);
  EXPECT_EQ(dither_by_name("ordered"), Dither::ordered);
  EXPECT_EQ(dither_by_name("none"), Dither::none);
  EXPECT_FALSE(dither_by_name("Floyd").has_value());
  // 127 and 128 stand on either side of the threshold.
  const GreyImage ramp{4, 1, {0, 127, 128, 255}};
  EXPECT_EQ(dither_two_levels(ramp, Dither::none).pixels, (std::vector<std::uint8_t>{0, 0, 1, 1}));
}

// Each dither keeps black black and white white, and lights about the share of pixels that the
// grey asks for.
TEST(Dither, KeepsTheMeanOfFlatGreys) {
  for (const Dither dither : {Dither::floyd, Dither::ordered}) {
    for (const int grey : {0, 32, 64, 128, 191, 255}) {
      const auto out =
          dither_two_levels(flat_grey(64, 64, static_cast<std::uint8_t>(grey)), dither);
      // Pixels are 0 or 1, so their sum is the number lit. Grey 128 asks for about 2056 of 4096,
      // and the tolerance of 0.02 allows some 82 either way.
      const double lit = std::accumulate(out.pixels.begin(), out.pixels.end(), 0.0) / (64 * 64);
      EXPECT_NEAR(lit, grey / 255.0, 0.02)
          << "dither " << static_cast<int>(dither) << " grey " << grey;
    }
  }
}

TEST(Dither, FloydSpreadsMidGreyEvenly) {
  // No 8 x 8 tile of a mid-grey field may be all one colour: the error has to keep moving.
  const auto out = dither_two_levels(flat_grey(64, 64, 128), Dither::floyd);
  for (int ty = 0; ty < 64; ty += 8)
    for (int tx = 0; tx < 64; tx += 8) {
      int lit = 0;
      for (int y = ty; y < ty + 8; ++y)
        for (int x = tx; x < tx + 8; ++x) lit += out.at(x, y);
      // An even share would be 32 of a tile's 64 pixels; 17 to 47 pass.
      EXPECT_GT(lit, 16) << tx << "," << ty;
      EXPECT_LT(lit, 48) << tx << "," << ty;
    }
}

}  // namespace
}  // namespace quib::media
