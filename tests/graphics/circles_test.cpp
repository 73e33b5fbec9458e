/*
 * Draws circles on a fresh headless machine and compares the pixels lit in video memory with
 * shapes, counts and extents written out by hand. Most checks use offsets from the centre, so one
 * expected set serves a circle wherever it is drawn. The centre is set as the first point before
 * each draw, because draw_circle takes only a radius and a colour.
 */
#include "machine/graphics/circles.h"

#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace quib::machine::graphics {
namespace {

using test::error_of;
using test::Pixel;
using test::Screen;

// Each call builds its own Screen, so nothing from an earlier circle is counted. Colour 1 is used
// because lit pixels are found by being non-zero. The default centre is for mode 13; mode 2
// callers mostly pass 320.
std::set<Pixel> circle_offsets(int mode, float radius, int cx = 160, int cy = 100) {
  Screen s(mode);
  set_first_point(s.m, float(cx), float(cy));
  draw_circle(s.m, radius, 1);
  return s.lit_around(cx, cy);
}

std::set<Pixel> row(int y, int from, int to) {
  std::set<Pixel> out;
  for (int x = from; x <= to; ++x) out.insert({x, y});
  return out;
}

std::set<Pixel> joined(std::initializer_list<std::set<Pixel>> parts) {
  std::set<Pixel> out;
  for (const auto& part : parts) out.insert(part.begin(), part.end());
  return out;
}

TEST(DrawCircle, SmallRadiiInBothAspects) {
  EXPECT_EQ(circle_offsets(13, 0.0F), (std::set<Pixel>{{0, 0}}));
  EXPECT_EQ(circle_offsets(13, 1.0F), (std::set<Pixel>{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
  // In mode 2 the height of radius 1 rounds away to nothing, so the circle is a flat row that
  // includes its centre.
  EXPECT_EQ(circle_offsets(2, 1.0F), (std::set<Pixel>{{-1, 0}, {0, 0}, {1, 0}}));
  EXPECT_EQ(
      circle_offsets(13, 3.0F),
      joined(
          {row(-2, -2, 2), row(2, -2, 2), {{-3, -1}, {3, -1}, {-3, 0}, {3, 0}, {-3, 1}, {3, 1}}}));
  EXPECT_EQ(circle_offsets(2, 3.0F, 320),
            joined({row(-1, -2, 2), row(1, -2, 2), {{-3, 0}, {3, 0}}}));
}

TEST(DrawCircle, RadiusSeventyHasTheDocumentedPixelCountAndExtent) {
  struct Case {
    int mode, cx, count, down;
  };
  // Mode 2 has twice the columns over the same 200 rows, so the same radius reaches 29 rows
  // instead of 58.
  for (const Case c : {Case{13, 160, 376, 58}, Case{2, 320, 336, 29}}) {
    const auto offsets = circle_offsets(c.mode, 70.0F, c.cx);
    EXPECT_EQ(offsets.size(), static_cast<std::size_t>(c.count)) << c.mode;
    int left = 0, right = 0, top = 0, bottom = 0;
    for (const auto& [x, y] : offsets)
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
      bottom = std::max(bottom, y);
    EXPECT_EQ(left, -70);
    EXPECT_EQ(right, 70);
    EXPECT_EQ(top, -c.down);
    EXPECT_EQ(bottom, c.down);
  }
}

TEST(DrawCircle, RadiusRoundsToNearestEven) {
  // Both ties are needed: rounding halves up would turn 2.5 into 3, and truncation would turn 3.5
  // into 3.
  EXPECT_EQ(circle_offsets(13, 2.5F), circle_offsets(13, 2.0F));
  EXPECT_EQ(circle_offsets(13, 3.5F), circle_offsets(13, 4.0F));
  EXPECT_NE(circle_offsets(13, 3.5F), circle_offsets(13, 3.0F));
}

TEST(DrawCircle, Errors) {
  struct Case {
    float radius;
    int colour;
    int error;
  };
  // The sign counts before rounding: -0.25 would round to 0, and -0.0 compares equal to 0, yet
  // both fail. 32767.6 rounds to 32768, one past the 16-bit range.
  for (const Case c :
       {Case{-0.25F, 1, error::kIllegalFunctionCall}, Case{-0.0F, 1, error::kIllegalFunctionCall},
        Case{40000.0F, 1, error::kOverflow}, Case{32767.6F, 1, error::kOverflow},
        Case{3e9F, 1, error::kOverflow}, Case{5.0F, -2, error::kIllegalFunctionCall}}) {
    Screen s(13);
    set_first_point(s.m, 40.0F, 50.0F);
    EXPECT_EQ(error_of([&] { draw_circle(s.m, c.radius, c.colour); }), c.error) << c.radius;
    EXPECT_TRUE(s.lit().empty());
    EXPECT_EQ(s.last_point(), Pixel(40, 50));  // the centre was taken before the checks
  }
  Screen text(0);
  set_first_point(text.m, 1.0F, 1.0F);
  EXPECT_EQ(error_of([&] { draw_circle(text.m, 3.0F, 1); }), error::kIllegalFunctionCall);
}

TEST(DrawCircle, ClippedCirclesKeepOnlyTheirPixelsOnScreen) {
  Screen off(13);
  set_first_point(off.m, 640.0F, 100.0F);
  draw_circle(off.m, 70.0F, 1);
  EXPECT_TRUE(off.lit().empty());
  EXPECT_EQ(off.last_point(), Pixel(640, 100));

  // The clipped path writes exactly the unclipped circle's pixels that fall on the screen.
  const struct {
    int mode, cx, cy;
  } cases[] = {{13, 300, 195}, {13, 10, 5}, {2, 620, 10}, {2, -30, 190}};
  for (const auto& c : cases) {
    // The reference circle is centred so that radius 70 fits wholly on screen.
    const auto whole = circle_offsets(c.mode, 70.0F, c.mode == 13 ? 160 : 320, 100);
    std::set<Pixel> expected;
    const int width = c.mode == 13 ? 320 : 640;
    for (const auto& [x, y] : whole)
      if (c.cx + x >= 0 && c.cx + x < width && c.cy + y >= 0 && c.cy + y < 200)
        expected.insert({x, y});
    EXPECT_EQ(circle_offsets(c.mode, 70.0F, c.cx, c.cy), expected) << c.cx << "," << c.cy;
  }
}

TEST(DrawCircle, ColourRules) {
  Screen cga(2);
  set_first_point(cga.m, 320.0F, 100.0F);
  draw_circle(cga.m, 20.0F, -1);  // the foreground of mode 2 is 1: white
  const auto drawn = cga.lit();
  EXPECT_FALSE(drawn.empty());
  cga.m.video.b800[0] = 0xFF;  // a pixel off the circle stays lit
  set_first_point(cga.m, 320.0F, 100.0F);
  draw_circle(cga.m, 20.0F, 0);
  // Byte 0 holds pixels 0 to 7 of row 0, so only they survive when colour 0 erases the circle.
  EXPECT_EQ(cga.lit(), row(0, 0, 7));

  Screen vga(13);
  set_first_point(vga.m, 100.0F, 100.0F);
  draw_circle(vga.m, 3.0F, 300);
  // Colour 300 keeps its low byte: 300 - 256 = 44.
  EXPECT_EQ(vga.pixel(103, 100), 44);
  set_first_point(vga.m, 100.0F, 100.0F);
  draw_circle(vga.m, 3.0F, -1);
  EXPECT_EQ(vga.pixel(103, 100), 15);
}

}  // namespace
}  // namespace quib::machine::graphics
