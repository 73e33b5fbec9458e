/*
 * Checks the palette that mode 13 starts with and the writes to single registers. A Screen puts a
 * new machine into a mode, set_palette_entry changes a register, and the tests then read
 * graphics.palette directly. The cases of a write each get their own Screen, so no case sees what
 * an earlier one wrote.
 */
#include "machine/graphics/palette.h"

#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace quib::machine::graphics {
namespace {

using test::error_of;
using test::Screen;

TEST(DefaultPalette, LoadedOnEnteringModeThirteen) {
  struct Case {
    int reg;
    ColourRegister rgb;
  };
  const Case cases[] = {{0, {0, 0, 0}},      {6, {42, 21, 0}},    {15, {63, 63, 63}},
                        {16, {0, 0, 0}},     {23, {24, 24, 24}},  {31, {63, 63, 63}},
                        {32, {0, 0, 63}},    {40, {63, 0, 0}},    {48, {0, 63, 0}},
                        {55, {0, 16, 63}},   {56, {31, 31, 63}},  {108, {28, 0, 28}},
                        {166, {24, 28, 20}}, {230, {16, 11, 13}}, {247, {11, 12, 16}},
                        {248, {0, 0, 0}},    {255, {0, 0, 0}}};
  Screen s(13);
  for (const Case& c : cases) EXPECT_EQ(s.m.graphics.palette[c.reg], c.rgb) << "register " << c.reg;
  EXPECT_EQ(s.m.graphics.palette, default_palette());
}

TEST(DefaultPalette, EveryModeThirteenSwitchRestoresIt) {
  Screen s(13);
  // Register 6 becomes {63, 0, 0} here, so the trip through mode 0 has a changed entry to undo.
  set_palette_entry(s.m, 6, 0x3F);
  test::enter_mode(s.m, 0);
  test::enter_mode(s.m, 13);
  EXPECT_EQ(s.m.graphics.palette[6], (ColourRegister{42, 21, 0}));
}

TEST(SetPaletteEntry, ComponentsAndRegisterNumber) {
  struct Case {
    int attribute;
    std::int32_t colour;
    int reg;
    ColourRegister rgb;
  };
  // Red sits in bits 0 to 5, green in 8 to 13, blue in 16 to 21: 0x102030 gives {0x30, 0x20,
  // 0x10}. The attribute counts by its low byte, so 256 lands on register 0 and -1 on 255.
  const Case cases[] = {{5, 63, 5, {63, 0, 0}},         {5, 63 * 65536, 5, {0, 0, 63}},
                        {5, 0x3F3F3F, 5, {63, 63, 63}}, {7, 0x102030, 7, {0x30, 0x20, 0x10}},
                        {256, 9, 0, {9, 0, 0}},         {-1, 9, 255, {9, 0, 0}}};
  for (const Case& c : cases) {
    Screen s(13);
    const auto version = s.m.palette_version;
    set_palette_entry(s.m, c.attribute, c.colour);
    EXPECT_EQ(s.m.graphics.palette[c.reg], c.rgb) << c.attribute << " " << c.colour;
    EXPECT_GT(s.m.palette_version, version);
  }
}

TEST(SetPaletteEntry, BitsOutsideTheComponentsAreAnErrorAndMinusOneChangesNothing) {
  Screen s(13);
  // The first three set the bit just above one component's six, the fourth the bit above the third
  // byte. -2 shows that -1 is a single special value, not a rule for negative colours.
  for (const std::int32_t colour : {64, 0x4000, 0x400000, 0x1000000, -2, INT32_MIN}) {
    EXPECT_EQ(error_of([&] { set_palette_entry(s.m, 5, colour); }), error::kIllegalFunctionCall)
        << colour;
  }
  set_palette_entry(s.m, 5, -1);
  EXPECT_EQ(s.m.graphics.palette, default_palette());
}

}  // namespace
}  // namespace quib::machine::graphics
