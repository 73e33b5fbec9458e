/*
 * Checks points, lines, boxes, pixel reads and clearing in the 320-wide byte-per-pixel mode 13 and
 * the 640-wide bit-per-pixel mode 2. A drawing takes its ends from the points set beforehand, uses
 * them up, and leaves the last point at its end, from where a line without a first point starts.
 * The arguments of draw_line after the machine are colour, style pattern and shape: 0 a line, 1 a
 * box outline, 2 a filled box. Several tests compare the whole set of lit pixels, so a stray pixel
 * fails them as well as a missing one.
 */
#include "machine/graphics/points.h"

#include <limits>

#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace quib::machine::graphics {
namespace {

using test::error_of;
using test::Pixel;
using test::Screen;

TEST(PlotPoint, WritesOnePixelInEachLayout) {
  Screen vga(13);
  set_first_point(vga.m, std::int16_t{10}, std::int16_t{10});
  plot_point(vga.m, 1);
  EXPECT_EQ(vga.lit(), (std::set<Pixel>{{10, 10}}));
  EXPECT_EQ(vga.pixel(10, 10), 1);
  EXPECT_EQ(vga.last_point(), Pixel(10, 10));

  Screen cga(2);
  // Even rows of mode 2 fill the first 8192 bytes at 80 bytes a row, so (10, 10) is in byte 5 * 80
  // + 1 = 401. Its bit is 0x20, which turns 0x41 into 0x61 and back.
  cga.m.video.b800[401] = 0x41;  // neighbours in the same byte must survive
  set_first_point(cga.m, std::int16_t{10}, std::int16_t{10});
  plot_point(cga.m, 1);
  EXPECT_EQ(cga.m.video.b800[401], 0x61);
  set_first_point(cga.m, std::int16_t{10}, std::int16_t{10});
  plot_point(cga.m, 0);
  EXPECT_EQ(cga.m.video.b800[401], 0x41);
}

TEST(PlotPoint, ColourIsTheLowByteAndInModeTwoAnyNonZeroIsWhite) {
  struct Case {
    int mode, colour, shown;
  };
  // The low byte is taken before the test for zero: 300 shows as 300 - 256 = 44, and 256 is black
  // in mode 2 too although it is not zero itself.
  for (const Case c : {Case{13, 256, 0}, Case{13, 300, 44}, Case{13, -1, 255}, Case{2, 256, 0},
                       Case{2, 2, 1}, Case{2, 255, 1}}) {
    Screen s(c.mode);
    // A plot of colour 0 would not show on a black screen, so the screen is filled first.
    if (c.shown == 0) s.m.video.a000.fill(9), s.m.video.b800.fill(0xFF);
    set_first_point(s.m, std::int16_t{5}, std::int16_t{6});
    plot_point(s.m, c.colour);
    EXPECT_EQ(s.pixel(5, 6), c.shown) << "mode " << c.mode << " colour " << c.colour;
  }
}

TEST(PlotPoint, OffScreenDrawsNothingButMovesTheLastPoint) {
  Screen s(13);
  set_first_point(s.m, std::int16_t{320}, std::int16_t{-1});
  plot_point(s.m, 4);
  EXPECT_TRUE(s.lit().empty());
  EXPECT_EQ(s.last_point(), Pixel(320, -1));
  // The record is used up: a second plot without a fresh point draws nothing at all.
  set_first_point(s.m, std::int16_t{3}, std::int16_t{3});
  plot_point(s.m, 4);
  plot_point(s.m, 5);
  EXPECT_EQ(s.pixel(3, 3), 4);
}

TEST(Graphics, EveryDrawingOperationFailsInTextMode) {
  // A point may be set in text mode; it is the drawing or reading that is refused.
  Screen s(0);
  set_first_point(s.m, std::int16_t{1}, std::int16_t{1});
  EXPECT_EQ(error_of([&] { plot_point(s.m, 1); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { draw_line(s.m, 1, -1, 0); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { read_pixel(s.m, 1.0F, 1.0F); }), error::kIllegalFunctionCall);
}

TEST(FilledBox, TheErasingBoxIsClippedToTheScreen) {
  Screen s(13);
  s.m.video.a000.fill(7);
  set_first_point(s.m, std::int16_t{60}, std::int16_t{70});
  set_second_point(s.m, std::int16_t{580}, std::int16_t{130});
  draw_line(s.m, 0, -1, 2);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The right side, 580, is beyond column 319, so the box runs to the screen edge. The last
      // point still becomes the corner as given, not the clipped one.
      const bool in_box = x >= 60 && y >= 70 && y <= 130;
      wrong += s.pixel(x, y) != (in_box ? 0 : 7);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(s.last_point(), Pixel(580, 130));
  EXPECT_EQ(s.m.graphics.cursor.line_style, 0xFFFF);
}

TEST(FilledBox, CornersInEitherOrderAndFloatCorners) {
  std::set<Pixel> expected;
  for (int y = 0; y <= 8; ++y)
    for (int x = 0; x <= 110; ++x) expected.insert({x, y});
  for (const bool exchanged : {false, true}) {
    Screen s(13);
    if (exchanged) {
      set_first_point(s.m, 110.0F, 8.0F);
      set_second_point(s.m, 0.0F, 0.0F);
    } else {
      set_first_point(s.m, 0.0F, 0.0F);
      set_second_point(s.m, 110.0F, 8.0F);
    }
    draw_line(s.m, 3, -1, 2);
    EXPECT_EQ(s.lit(), expected) << "exchanged " << exchanged;
  }
  // A box wholly left of the screen must come out empty. Clamping both its sides to column 0 would
  // draw a stripe there.
  Screen left(13);
  set_first_point(left.m, std::int16_t{-50}, std::int16_t{10});
  set_second_point(left.m, std::int16_t{-1}, std::int16_t{20});
  draw_line(left.m, 3, -1, 2);
  EXPECT_TRUE(left.lit().empty());
}

// Runs in mode 2 set and clear only their own bits: partial first and last bytes, runs inside
// one byte, whole bytes between.
TEST(FilledBox, ModeTwoRunsMaskTheirEndBytes) {
  // In a byte the leftmost pixel is the top bit. The run 3 to 12 needs mask 0x1F in its first byte
  // and 0xF8 in its second; 2 to 6 lies in one byte and needs both ends in one mask, 0x3E. The run
  // 600 to 700 is cut at 639.
  const std::pair<int, int> runs[] = {{3, 12}, {0, 7},   {5, 5},    {2, 6},
                                      {7, 8},  {1, 639}, {600, 700}};
  for (const auto& [x0, x1] : runs) {
    for (const int colour : {1, 0}) {
      Screen s(2);
      // Clearing runs start from a white screen, so that bits lost outside the run show up.
      if (colour == 0) s.m.video.b800.fill(0xFF);
      set_first_point(s.m, std::int16_t(x0), std::int16_t{1});
      set_second_point(s.m, std::int16_t(x1), std::int16_t{2});
      draw_line(s.m, colour, -1, 2);
      int wrong = 0;
      // Rows 1 and 2 lie in different halves of the memory. Rows 0 and 3 are looked at as well, to
      // catch a run written to the wrong row.
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 640; ++x) {
          const bool in_box = x >= x0 && x <= x1 && (y == 1 || y == 2);
          wrong += s.pixel(x, y) != (in_box ? colour : 1 - colour);
        }
      EXPECT_EQ(wrong, 0) << x0 << "-" << x1 << " colour " << colour;
    }
  }
}

TEST(ReadPixel, ConvertsLikeEveryFloatCoordinateAndLeavesTheCursorAlone) {
  Screen s(13);
  // Each value marks the column that one conversion must reach: 318.5 rounds to the even 318, -0.5
  // to 0, and 65600 - 65536 = 64.
  s.m.video.a000[318] = 5;
  s.m.video.a000[0] = 6;
  s.m.video.a000[64] = 8;
  EXPECT_EQ(read_pixel(s.m, 319.5F, 0.0F), -1);  // ties to even: 320
  EXPECT_EQ(read_pixel(s.m, 318.5F, 0.0F), 5);
  EXPECT_EQ(read_pixel(s.m, -0.5F, 0.0F), 6);
  EXPECT_EQ(read_pixel(s.m, 65600.0F, 0.0F), 8);  // low 16 bits of 65600
  EXPECT_EQ(read_pixel(s.m, 0.0F, 200.0F), -1);
  EXPECT_EQ(error_of([&] { read_pixel(s.m, 3e9F, 0.0F); }), error::kOverflow);

  // A read between two drawings does not move where the second one starts.
  Screen t(13);
  set_first_point(t.m, std::int16_t{20}, std::int16_t{30});
  plot_point(t.m, 2);
  // No first point is set, so the line has to start from the last point. Had the read moved that
  // to (100, 100), the pixels would differ.
  set_second_point(t.m, std::int16_t{24}, std::int16_t{30});
  EXPECT_EQ(read_pixel(t.m, 100.0F, 100.0F), 0);
  draw_line(t.m, 2, -1, 0);  // from the last point (20, 30)
  std::set<Pixel> run;
  for (int x = 20; x <= 24; ++x) run.insert({x, 30});
  EXPECT_EQ(t.lit(), run);

  Screen cga(2);
  cga.m.video.b800[8192 + 80] = 0x01;  // row 3, pixel 7
  EXPECT_EQ(read_pixel(cga.m, 7.0F, 3.0F), 1);
  EXPECT_EQ(read_pixel(cga.m, 6.0F, 3.0F), 0);
  EXPECT_EQ(read_pixel(cga.m, 640.0F, 3.0F), -1);
}

// The machine's own conversions leave the call site to the facade, so an error report names
// the script's call rather than a line of the graphics code.
TEST(FloatCoordinates, OverflowCarriesNoCallSiteOfItsOwn) {
  Screen s(13);
  // The first two are the nearest floats outside the 32-bit range: 2^31 itself, and -2^31 - 256,
  // as floats of that size are 256 apart. NaN has no integer value and is treated as overflow too.
  for (const float bad : {2147483648.0F, -2147483904.0F, std::numeric_limits<float>::quiet_NaN()}) {
    try {
      read_pixel(s.m, bad, 0.0F);
      ADD_FAILURE() << bad;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), error::kOverflow);
      EXPECT_FALSE(e.where().has_value());
    }
  }
  // 2147483520 is 2^31 - 128, the largest float in range. Its low 16 bits are 0xFF80, which as a
  // signed column is -128 and off the screen.
  EXPECT_EQ(read_pixel(s.m, 2147483520.0F, 0.0F), -1);  // in range: low 16 bits -128
  EXPECT_EQ(read_pixel(s.m, -2147483648.0F, 0.0F), 0);  // low 16 bits 0
}

TEST(Line, StepsFromTheLeftEndTheSameEitherWay) {
  // The row changes on the very first step. The same rule applied from the right end would leave
  // row 1 at once and light (3, 0), (2, 0) and (1, 0), so both directions must start at the left.
  const std::set<Pixel> expected = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
  for (const bool reversed : {false, true}) {
    Screen s(13);
    set_first_point(s.m, std::int16_t(reversed ? 4 : 0), std::int16_t(reversed ? 1 : 0));
    set_second_point(s.m, std::int16_t(reversed ? 0 : 4), std::int16_t(reversed ? 0 : 1));
    draw_line(s.m, 9, -1, 0);
    EXPECT_EQ(s.lit(), expected) << "reversed " << reversed;
    // Only the drawing order is turned round; the last point is still the second point as the
    // caller gave it.
    EXPECT_EQ(s.last_point(), reversed ? Pixel(0, 0) : Pixel(4, 1));
  }
}

TEST(Line, SteepAndUpwardLinesInBothLayouts) {
  // 45 degrees steps in y; a steep line moves one column per ceil of its slope.
  for (const int mode : {13, 2}) {
    Screen s(mode);
    set_first_point(s.m, std::int16_t{10}, std::int16_t{10});
    set_second_point(s.m, std::int16_t{13}, std::int16_t{7});
    draw_line(s.m, 1, -1, 0);
    EXPECT_EQ(s.lit(), (std::set<Pixel>{{10, 10}, {11, 9}, {12, 8}, {13, 7}})) << mode;
    Screen t(mode);
    set_first_point(t.m, std::int16_t{0}, std::int16_t{0});
    set_second_point(t.m, std::int16_t{1}, std::int16_t{4});
    draw_line(t.m, 1, -1, 0);
    // minor advance floor((4k + 12) / 16): 0, 1, 1, 1, 1
    EXPECT_EQ(t.lit(), (std::set<Pixel>{{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}})) << mode;
  }
}

TEST(Line, ClippedAtTheScreenEdgeWithoutError) {
  Screen s(13);
  set_first_point(s.m, std::int16_t{-100}, std::int16_t{50});
  set_second_point(s.m, std::int16_t{500}, std::int16_t{50});
  draw_line(s.m, 1, -1, 0);
  EXPECT_EQ(s.lit().size(), 320u);
  EXPECT_EQ(s.last_point(), Pixel(500, 50));
}

TEST(Line, StylePatternStartsAtTheLeftEnd) {
  for (const bool reversed : {false, true}) {
    Screen s(13);
    set_first_point(s.m, std::int16_t(reversed ? 9 : 0), std::int16_t{0});
    set_second_point(s.m, std::int16_t(reversed ? 0 : 9), std::int16_t{0});
    // 0xAAAA is 1010... from the top bit, which belongs to the first pixel. Started at column 9
    // instead, the pattern would light the odd columns. The style holds for one drawing and goes
    // back to 0xFFFF.
    draw_line(s.m, 1, static_cast<std::int16_t>(0xAAAA), 0);
    EXPECT_EQ(s.lit(), (std::set<Pixel>{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}})) << reversed;
    EXPECT_EQ(s.m.graphics.cursor.line_style, 0xFFFF);
  }
}

TEST(BoxOutline, OnePatternRunsOnRoundTheFourSides) {
  Screen s(13);
  set_first_point(s.m, std::int16_t{0}, std::int16_t{0});
  set_second_point(s.m, std::int16_t{2}, std::int16_t{2});
  draw_line(s.m, 1, static_cast<std::int16_t>(0xAAAA), 1);
  // Bottom (0,2)-(2,2) takes bits 1 0 1, top 0 1 0, right 1 0 1, left 0 1 0.
  EXPECT_EQ(s.lit(), (std::set<Pixel>{{0, 2}, {2, 2}, {1, 0}, {2, 0}, {0, 1}}));

  Screen solid(2);
  set_first_point(solid.m, std::int16_t{5}, std::int16_t{5});
  set_second_point(solid.m, std::int16_t{1}, std::int16_t{3});
  // Colour -1 has low byte 255, which is white in mode 2. The corners are given bottom right
  // first, and the ring is the same.
  draw_line(solid.m, -1, -1, 1);
  std::set<Pixel> ring;
  for (int x = 1; x <= 5; ++x) ring.insert({x, 3}), ring.insert({x, 5});
  ring.insert({1, 4});
  ring.insert({5, 4});
  EXPECT_EQ(solid.lit(), ring);
}

TEST(DrawLine, UnknownShapeIsAnErrorAfterThePointsAreTaken) {
  Screen s(13);
  set_first_point(s.m, std::int16_t{1}, std::int16_t{2});
  set_second_point(s.m, std::int16_t{3}, std::int16_t{4});
  EXPECT_EQ(error_of([&] { draw_line(s.m, 1, -1, 3); }), error::kIllegalFunctionCall);
  // No new points are set for this call, and the shape is refused all the same.
  EXPECT_EQ(error_of([&] { draw_line(s.m, 1, -1, -1); }), error::kIllegalFunctionCall);
  EXPECT_TRUE(s.lit().empty());
  EXPECT_EQ(s.m.graphics.cursor.line_style, 0xFFFF);
}

TEST(ModeChange, ResetsClipLastPointAndStyle) {
  for (const auto& [mode, centre] :
       {std::pair{13, Pixel(160, 100)}, std::pair{2, Pixel(320, 100)}}) {
    Screen s(mode);
    EXPECT_EQ(s.last_point(), centre);
    const ClipRect& clip = s.m.graphics.cursor.clip_rect;
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    // The clip rectangle includes its right and bottom edges, hence width - 1 and 199.
    EXPECT_EQ(clip.right, s.width() - 1);
    EXPECT_EQ(clip.bottom, 199);
  }
}

TEST(ClearGraphicsViewport, FillsWithTheBackgroundAndRecentres) {
  Screen s(13);
  s.m.video.a000.fill(4);
  s.m.display.background = 1;
  // Moves the last point away from the centre, so that the final check shows the clear putting it
  // back.
  set_first_point(s.m, std::int16_t{3}, std::int16_t{3});
  plot_point(s.m, 2);
  clear_graphics_viewport(s.m);
  EXPECT_EQ(s.lit().size(), 64000u);
  EXPECT_EQ(std::count(s.m.video.a000.begin(), s.m.video.a000.begin() + 64000, 1), 64000);
  // The screen takes 320 * 200 = 64000 bytes of the 65536 in the segment; the rest keeps the 4
  // from the fill.
  EXPECT_EQ(s.m.video.a000[64000], 4);  // past the screen nothing is touched
  EXPECT_EQ(s.last_point(), Pixel(160, 100));
}

}  // namespace
}  // namespace quib::machine::graphics
