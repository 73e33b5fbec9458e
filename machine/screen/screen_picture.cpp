// The screen as a monitor shows it: mode 13 through the colour registers, mode 2 in black and
// white, text modes on the 720 x 400 raster of a VGA text mode.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "machine/machine.h"
#include "machine/screen/font.h"

namespace quib::machine {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The 16 text colours of the standard text palette.
constexpr std::array<Rgb, 16> kTextColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

constexpr PixelSize kTextSize = kTextPictureSize;
constexpr PixelSize kMode13Size{320, 200};
constexpr PixelSize kMode2Size{640, 200};
constexpr int kTextWidthPx = kTextSize.width;
constexpr int kCharacterRows = 16;  // the 16-line font of the 400-line text modes
constexpr int kCellColumns = 9;
// Codes C0h to DFh are the line-drawing glyphs whose ninth column continues the eighth.
constexpr std::uint8_t kFirstLineGlyph = 0xC0;
constexpr std::uint8_t kLastLineGlyph = 0xDF;

ScreenPicture blank_picture(PixelSize size) {
  ScreenPicture p;
  p.width = size.width;
  p.height = size.height;
  p.rgb.assign(static_cast<std::size_t>(size.width) * size.height * 3, 0);
  return p;
}

// A 6-bit colour component (0 to 63) at 8 bits, rounded.
std::uint8_t eight_bit(std::uint8_t component) {
  return static_cast<std::uint8_t>((component * 255 + 31) / 63);
}

ScreenPicture mode13_picture(const Machine& m) {
  // Each colour register as four bytes, R, G, B and a spare one: a pixel is then one 4-byte
  // store, and the next pixel's store overwrites the spare byte.
  std::array<std::array<std::uint8_t, 4>, 256> shown{};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& reg = m.graphics.palette[i];
    shown[i] = {eight_bit(reg.red), eight_bit(reg.green), eight_bit(reg.blue), 0};
  }
  constexpr std::size_t kPixels = std::size_t{320} * 200;
  ScreenPicture p = blank_picture(kMode13Size);
  std::uint8_t* out = p.rgb.data();
  for (std::size_t i = 0; i + 1 < kPixels; ++i, out += 3)
    std::memcpy(out, shown[m.video.a000[i]].data(), 4);
  std::memcpy(out, shown[m.video.a000[kPixels - 1]].data(), 3);  // the last has no spare byte
  return p;
}

// A byte of mode-2 memory as its eight pixels, leftmost bit first, three bytes a pixel.
using EightPixels = std::array<std::uint8_t, 8 * 3>;

constexpr std::array<EightPixels, 256> make_mode2_pixels() {
  std::array<EightPixels, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte)
    for (std::size_t x = 0; x < 8; ++x) {
      const std::uint8_t level = (byte & (0x80u >> x)) != 0 ? 0xFF : 0x00;
      for (std::size_t c = 0; c < 3; ++c) table[byte][x * 3 + c] = level;
    }
  return table;
}

constexpr std::array<EightPixels, 256> kMode2Pixels = make_mode2_pixels();

ScreenPicture mode2_picture(const Machine& m) {
  ScreenPicture p = blank_picture(kMode2Size);
  std::uint8_t* out = p.rgb.data();
  for (int y = 0; y < 200; ++y) {
    const std::size_t row =
        static_cast<std::size_t>(y & 1) * kMode2OddBank + static_cast<std::size_t>(y >> 1) * 80;
    for (std::size_t column = 0; column < 80; ++column, out += 8 * 3) {
      const EightPixels& pixels = kMode2Pixels[m.video.b800[row + column]];
      std::copy(pixels.begin(), pixels.end(), out);
    }
  }
  return p;
}

ScreenPicture text_picture(const Machine& m, bool blink_visible) {
  const screen::DisplayState& d = m.display;
  ScreenPicture p = blank_picture(kTextSize);
  const int scale = kTextWidthPx / (d.mode.columns * kCellColumns);  // 2 in 40 columns
  const auto page = static_cast<std::size_t>(d.visual_page) * d.mode.page_bytes;
  for (int row = 0; row < d.mode.rows; ++row) {
    for (int column = 0; column < d.mode.columns; ++column) {
      const std::size_t at = page + static_cast<std::size_t>(row * d.mode.columns + column) * 2;
      const std::uint8_t code = m.video.b800[at];
      const std::uint8_t attribute = m.video.b800[at + 1];
      const Rgb& background = kTextColours[(attribute >> 4) & 0x07];
      // Bit 7 blinks: in the hidden phase the character is drawn as its background.
      const bool hidden = (attribute & 0x80) != 0 && !blink_visible;
      const Rgb& foreground = hidden ? background : kTextColours[attribute & 0x0F];
      const bool line_glyph = code >= kFirstLineGlyph && code <= kLastLineGlyph;
      const screen::Glyph8x16& glyph = screen::kFont8x16[code];
      for (int gy = 0; gy < kCharacterRows; ++gy) {
        const unsigned bits = glyph[static_cast<std::size_t>(gy)];
        const bool ninth = line_glyph && (bits & 1) != 0;
        std::uint8_t* out =
            p.rgb.data() +
            ((row * kCharacterRows + gy) * kTextWidthPx + column * kCellColumns * scale) * 3;
        // Nine pixel columns: the glyph's eight bits, then the ninth.
        const unsigned pixels = (bits << 1) | (ninth ? 1u : 0u);
        for (int gx = 0; gx < kCellColumns; ++gx) {
          const Rgb& c = (pixels & (0x100u >> gx)) != 0 ? foreground : background;
          for (int s = 0; s < scale; ++s, out += 3) {
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
          }
        }
      }
    }
  }
  return p;
}

}  // namespace

ScreenPicture Machine::picture(bool blink_visible) const {
  if (display.mode.kind == screen::ModeKind::text) return text_picture(*this, blink_visible);
  if (display.mode.bits_per_pixel == 8) return mode13_picture(*this);
  return mode2_picture(*this);
}

PixelSize Machine::picture_size() const {
  if (display.mode.kind == screen::ModeKind::text) return kTextSize;
  return display.mode.bits_per_pixel == 8 ? kMode13Size : kMode2Size;
}

}  // namespace quib::machine
