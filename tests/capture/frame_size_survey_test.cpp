// Which canvas a lossless video takes: the screen's own size when every frame of the run shows
// pictures of that size, and no single size when they differ. Only frames whose moment falls
// before the end count, as only they are in the video.
#include "programs/render/video/frame_size_survey.h"

#include <gtest/gtest.h>

#include "programs/render/video/canvas.h"

namespace quib::programs {
namespace {

constexpr machine::PixelSize kMode13{320, 200};
constexpr machine::PixelSize kText{720, 400};

class SizedScreen : public machine::ScreenSource {
 public:
  machine::ScreenPicture picture(bool) const override { return {}; }
  machine::PixelSize picture_size() const override { return size; }
  std::uint64_t version() const override { return 0; }
  machine::PixelSize size;
};

// VGA frames fall every 17024.44 cycles: frame 0 at 0, frame 1 at 17024, frame 2 at 34048.
constexpr std::int64_t kFrame = 17024;

TEST(FrameSizeSurvey, OneSizeThroughoutIsKept) {
  FrameSizeSurvey survey{FrameTimes(kVgaRefresh)};
  SizedScreen screen;
  survey.advance(100, nullptr);  // frame 0 is black: no screen attached yet
  screen.size = kMode13;
  survey.advance(10 * kFrame, &screen);
  EXPECT_EQ(survey.single_size(10 * kFrame), kMode13);
}

TEST(FrameSizeSurvey, TwoSizesShownGiveNoSingleSize) {
  FrameSizeSurvey survey{FrameTimes(kVgaRefresh)};
  SizedScreen screen;
  screen.size = kMode13;
  survey.advance(3 * kFrame, &screen);
  screen.size = kText;
  survey.advance(5 * kFrame, &screen);
  EXPECT_EQ(survey.single_size(5 * kFrame), std::nullopt);
  // A screen changed between two frames, and back, is never shown.
  FrameSizeSurvey between{FrameTimes(kVgaRefresh)};
  screen.size = kMode13;
  between.advance(kFrame + 1, &screen);
  screen.size = kText;
  between.advance(kFrame + 2, &screen);
  screen.size = kMode13;
  between.advance(5 * kFrame, &screen);
  EXPECT_EQ(between.single_size(5 * kFrame), kMode13);
}

TEST(FrameSizeSurvey, AScreenSampledForAFrameAfterTheEndDoesNotCount) {
  // At 60 Hz, video frame 1 (moment 19886) shows the show's frame 1 (17024): its screen is
  // sampled once time passes 17024, though a run that ends at 19000 has one frame only.
  FrameSizeSurvey survey{FrameTimes(kVgaRefresh, FrameRate{60, 1})};
  SizedScreen screen;
  screen.size = kMode13;
  survey.advance(kFrame, &screen);
  screen.size = kText;
  survey.advance(19000, &screen);
  EXPECT_EQ(survey.single_size(19000), kMode13);
  EXPECT_EQ(survey.single_size(19887), std::nullopt);
}

TEST(FrameSizeSurvey, ARunWithoutAScreenHasNoSize) {
  FrameSizeSurvey survey{FrameTimes(kCgaRefresh)};
  survey.advance(100000, nullptr);
  EXPECT_EQ(survey.single_size(100000), std::nullopt);
  EXPECT_EQ(FrameSizeSurvey{FrameTimes(kCgaRefresh)}.single_size(0), std::nullopt);
}

}  // namespace
}  // namespace quib::programs

namespace quib::programs {
namespace {

// The lossless canvas from the survey's answer and the held ending. A 40-column text screen
// held after mode 13's pictures (the VGA show's ending) is kept on 320 x 400, where both are
// whole: mode 13's rows doubled, each text cell's eight glyph columns.
TEST(LosslessCanvas, FollowsTheRunsPicturesAndTheHeldScreen) {
  struct Case {
    const char* what;
    std::optional<machine::PixelSize> frames;
    std::optional<HeldScreen> held;
    machine::PixelSize canvas;
  };
  constexpr machine::PixelSize kCga{640, 200};
  const Case cases[] = {
      {"mode 13 throughout, no hold", kMode13, std::nullopt, kMode13},
      {"mode 13, a mode 13 screen held", kMode13, HeldScreen{kMode13, 0}, kMode13},
      {"mode 13, 40-column text held", kMode13, HeldScreen{kText, 40}, {320, 400}},
      {"mode 13, 80-column text held", kMode13, HeldScreen{kText, 80}, kText},
      {"CGA pictures, 80-column text held", kCga, HeldScreen{kText, 80}, kText},
      {"CGA pictures, 40-column text held", kCga, HeldScreen{kText, 40}, kText},
      {"sizes that differ", std::nullopt, HeldScreen{kText, 40}, kText},
      {"text throughout", kText, HeldScreen{kText, 40}, kText},
  };
  for (const Case& c : cases) {
    const machine::PixelSize canvas = lossless_canvas(c.frames, c.held);
    EXPECT_EQ(canvas, c.canvas) << c.what << ": " << canvas.width << " x " << canvas.height;
  }
}

// On 320 x 400 every pixel of both pictures is kept: a mode 13 pixel is a 1 x 2 block, and a
// 40-column cell (18 x 16, each glyph column doubled, then the ninth) shows its eight glyph
// columns once each.
TEST(LosslessCanvas, TheVgaEndingsCanvasKeepsEveryGlyphPixel) {
  machine::ScreenPicture text{720, 400, std::vector<std::uint8_t>(720 * 400 * 3, 0)};
  // A cell whose glyph column k is lit in row k only (the ninth, 16 and 17, never).
  for (int k = 0; k < 8; ++k)
    for (const int x : {2 * k, 2 * k + 1})
      text.rgb[(static_cast<std::size_t>(k) * 720 + x) * 3] = 255;
  std::vector<std::uint8_t> canvas;
  paint_canvas(text, {320, 400}, canvas);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)  // B, G, R: red is the third byte
      EXPECT_EQ(canvas[(static_cast<std::size_t>(y) * 320 + x) * 3 + 2], x == y ? 255 : 0)
          << "glyph column " << x << ", row " << y;

  machine::ScreenPicture mode13{320, 200, std::vector<std::uint8_t>(320 * 200 * 3)};
  for (std::size_t i = 0; i < mode13.rgb.size(); ++i)
    mode13.rgb[i] = static_cast<std::uint8_t>(i * 7);
  paint_canvas(mode13, {320, 400}, canvas);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(canvas[(static_cast<std::size_t>(y) * 320 + x) * 3 + c],
                  mode13.rgb[(static_cast<std::size_t>(y / 2) * 320 + x) * 3 + 2 - c])
            << x << ", " << y;
}

}  // namespace
}  // namespace quib::programs
