#include "machine/graphics/line_clipping.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace quib::machine::graphics {

void PrintTo(const LineEnds& e, std::ostream* out) {
  *out << "(" << e.a.x << "," << e.a.y << ")-(" << e.b.x << "," << e.b.y << ")";
}

namespace {

using test::error_of;

constexpr ClipRect kScreen{0, 0, 319, 199};

Point pt(int x, int y) { return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

TEST(ClipLine, CasesOfTheOutsideCodes) {
  struct Case {
    const char* what;
    ClipRect clip;
    Point a, b;
    std::optional<LineEnds> expected;
  };
  const Case cases[] = {
      {"inside stays", kScreen, pt(3, 4), pt(300, 100), LineEnds{pt(3, 4), pt(300, 100)}},
      {"both left", kScreen, pt(-5, 0), pt(-1, 199), std::nullopt},
      {"both below", kScreen, pt(0, 200), pt(319, 500), std::nullopt},
      {"horizontal across", kScreen, pt(-100, 50), pt(500, 50), LineEnds{pt(0, 50), pt(319, 50)}},
      {"second end moved", kScreen, pt(10, 10), pt(10, 300), LineEnds{pt(10, 10), pt(10, 199)}},
      {"third rounds down", kScreen, pt(-1, 0), pt(2, 1), LineEnds{pt(0, 0), pt(2, 1)}},
      {"half away from zero", kScreen, pt(-1, 0), pt(1, 1), LineEnds{pt(0, 1), pt(1, 1)}},
      {"negative half", ClipRect{0, -10, 319, 199}, pt(-1, 0), pt(1, -1),
       LineEnds{pt(0, -1), pt(1, -1)}},
      {"left then top", kScreen, pt(-10, -10), pt(10, 10), LineEnds{pt(0, 0), pt(10, 10)}},
      {"corner missed", kScreen, pt(-10, 5), pt(5, -10), std::nullopt},
      {"14 bits more is still fine", kScreen, pt(-1, 0), pt(0, 32767), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_line(c.clip, c.a, c.b), c.expected) << c.what;
}

TEST(ClipLine, QuotientTooLargeForTheDivisionIsOverflow) {
  // (32768 * 1) / 1: a 16-bit dividend over a 1-bit divisor.
  EXPECT_EQ(error_of([] { clip_line(kScreen, pt(-1, -1), pt(0, 32767)); }), error::kOverflow);
  EXPECT_EQ(error_of([] { clip_line(kScreen, pt(-1, -32768), pt(0, 32767)); }), error::kOverflow);
}

// Whatever the ends, the clipped ends lie inside and near the true line: each move rounds by
// at most half a pixel, and an end moved twice starts its second move from a rounded point.
TEST(ClipLine, ClippedEndsLieInsideOnTheLine) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-700, 1000);
  int drawn = 0;
  for (int i = 0; i < 20000; ++i) {
    const Point a = pt(coordinate(random), coordinate(random));
    const Point b = pt(coordinate(random), coordinate(random));
    const auto ends = clip_line(kScreen, a, b);
    if (!ends) continue;
    ++drawn;
    for (const Point p : {ends->a, ends->b}) {
      ASSERT_TRUE(p.x >= 0 && p.x <= 319 && p.y >= 0 && p.y <= 199) << i;
      // Offset from the line through a and b along its minor axis.
      const double cross = double(b.x - a.x) * (p.y - a.y) - double(b.y - a.y) * (p.x - a.x);
      const double along = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
      ASSERT_LE(std::abs(cross) / along, 1.5) << i;
    }
  }
  EXPECT_GT(drawn, 2000);
}

}  // namespace
}  // namespace quib::machine::graphics
