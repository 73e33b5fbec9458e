// Which canvas a lossless video takes: the screen's own size when every frame of the run shows
// pictures of that size, and no single size when they differ. Only frames whose moment falls
// before the end count, as only they are in the video.
#include <gtest/gtest.h>

#include "programs/render/frame_size_survey.h"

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
