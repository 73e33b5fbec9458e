// The 256 colour registers of mode 13: the adapter's default table and set_palette_entry.
#include "machine/graphics/palette.h"

#include "machine/run_time_error.h"

namespace quib::machine::graphics {

namespace {

// The 16 standard colours: the text colours of the adapter, in 6-bit intensities.
constexpr ColourRegister kStandardColours[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

constexpr std::uint8_t kGreyLevels[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                          28, 32, 36, 40, 45, 50, 56, 63};

// A block of 24 hues walks round the colour wheel from blue through red and green back to
// blue; its high level H, low level L and three steps p < q < r between them set its
// brightness and saturation. Three intensities (bright, mid, dark) by three saturations.
struct HueBlock {
  std::uint8_t high = 0, low = 0, p = 0, q = 0, r = 0;
};
constexpr HueBlock kHueBlocks[9] = {
    {63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
    {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
    {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
constexpr int kFirstHueRegister = 32;
constexpr int kHuesPerBlock = 24;

// Which of H, L, p, q, r each component of the 24 entries takes.
enum Level : std::uint8_t { H, L, P, Q, R };
constexpr Level kHueWalk[kHuesPerBlock][3] = {
    {L, L, H}, {P, L, H}, {Q, L, H}, {R, L, H}, {H, L, H}, {H, L, R}, {H, L, Q}, {H, L, P},
    {H, L, L}, {H, P, L}, {H, Q, L}, {H, R, L}, {H, H, L}, {R, H, L}, {Q, H, L}, {P, H, L},
    {L, H, L}, {L, H, P}, {L, H, Q}, {L, H, R}, {L, H, H}, {L, R, H}, {L, Q, H}, {L, P, H}};

constexpr std::uint8_t level_of(const HueBlock& block, Level level) {
  switch (level) {
    case H: return block.high;
    case L: return block.low;
    case P: return block.p;
    case Q: return block.q;
    case R: return block.r;
  }
  return 0;
}

constexpr std::array<ColourRegister, 256> make_default_palette() {
  std::array<ColourRegister, 256> table{};  // 248 to 255 stay black
  for (int i = 0; i < 16; ++i) table[i] = kStandardColours[i];
  for (int i = 0; i < 16; ++i) table[16 + i] = {kGreyLevels[i], kGreyLevels[i], kGreyLevels[i]};
  for (int b = 0; b < 9; ++b)
    for (int h = 0; h < kHuesPerBlock; ++h) {
      const HueBlock& block = kHueBlocks[b];
      table[kFirstHueRegister + b * kHuesPerBlock + h] = {level_of(block, kHueWalk[h][0]),
                                                          level_of(block, kHueWalk[h][1]),
                                                          level_of(block, kHueWalk[h][2])};
    }
  return table;
}

constexpr std::array<ColourRegister, 256> kDefaultPalette = make_default_palette();

// Red in bits 0-5, green in bits 8-13, blue in bits 16-21; no other bit may be set.
constexpr std::int32_t kComponentBits = 0x3F3F3F;

}  // namespace

const std::array<ColourRegister, 256>& default_palette() { return kDefaultPalette; }

void load_default_palette(Machine& m) {
  m.graphics.palette = kDefaultPalette;
  ++m.palette_version;
}

void set_palette_entry(Machine& m, int attribute, std::int32_t colour) {
  if (colour == -1) return;
  if ((colour & ~kComponentBits) != 0) throw RunTimeError(error::kIllegalFunctionCall);
  ColourRegister& entry = m.graphics.palette[static_cast<std::uint8_t>(attribute)];
  entry = {static_cast<std::uint8_t>(colour & 0x3F),
           static_cast<std::uint8_t>((colour >> 8) & 0x3F),
           static_cast<std::uint8_t>((colour >> 16) & 0x3F)};
  ++m.palette_version;
}

}  // namespace quib::machine::graphics
