// When video frames fall: the show's own refresh rates, and a 60 Hz video that shows at each of
// its frames the show's frame at or before that moment. Expected cycles worked out from the
// rates as exact fractions.
#include <gtest/gtest.h>

#include "programs/render/video/timing.h"

namespace quib::programs {
namespace {

TEST(FrameTimes, ShowsOwnFramesFallAtTheRefreshRate) {
  const FrameTimes vga(kVgaRefresh);
  const FrameTimes cga(kCgaRefresh);
  struct Case {
    const FrameTimes* times;
    std::int64_t frame;
    std::int64_t cycle;
  };
  // VGA frame 1 is at 1193180 * 359200 / 25175000 = 17024.44 cycles; CGA's at 19911.8.
  for (const Case& c :
       {Case{&vga, 0, 0}, Case{&vga, 1, 17024}, Case{&vga, 2, 34048}, Case{&cga, 1, 19911}}) {
    EXPECT_EQ(c.times->frame_cycle(c.frame), c.cycle) << "frame " << c.frame;
    EXPECT_EQ(c.times->sample_cycle(c.frame), c.cycle) << "frame " << c.frame;
  }
}

TEST(FrameTimes, ARunHasTheFramesThatBeginBeforeItsEnd) {
  const FrameTimes vga(kVgaRefresh);
  EXPECT_EQ(vga.frames_before(0), 0);
  EXPECT_EQ(vga.frames_before(1), 1);
  EXPECT_EQ(vga.frames_before(17024), 1);  // frame 1 begins 0.44 cycles later
  EXPECT_EQ(vga.frames_before(17025), 2);
  EXPECT_EQ(vga.frames_before(1193180), 71);  // one second: 70.086 frames
  EXPECT_EQ(FrameTimes(kCgaRefresh).frames_before(1193180), 60);
  // Hours of frames stay exact: 3600 s * 25175000 / 359200 = 252310.7 frames.
  EXPECT_EQ(vga.frames_before(std::int64_t{3600} * 1193180), 252311);
}

TEST(FrameTimes, SixtyHertzFramesShowTheShowsFrameAtOrBeforeThem) {
  const FrameTimes vga(kVgaRefresh, FrameRate{60, 1});
  const FrameTimes cga(kCgaRefresh, FrameRate{60, 1});
  struct Case {
    const FrameTimes* times;
    std::int64_t frame;
    std::int64_t sample_cycle;
  };
  for (const Case& c : {
           Case{&vga, 1, 17024},     // 1/60 s: VGA frame 1
           Case{&vga, 6, 119171},    // 0.1 s: VGA frame 7 (7.0086 frames in)
           Case{&vga, 60, 1191710},  // 1 s: VGA frame 70
           Case{&cga, 1, 0},         // CGA frames are slower: frame 0 is shown twice
           Case{&cga, 2, 19911},     // CGA frame 1
           Case{&cga, 60, 1174806},  // 1 s: CGA frame 59
       })
    EXPECT_EQ(c.times->sample_cycle(c.frame), c.sample_cycle) << "frame " << c.frame;
  EXPECT_EQ(cga.frame_cycle(1), 19886);  // 1193180 / 60
  EXPECT_EQ(cga.frames_before(1193180), 60);
  EXPECT_EQ(cga.frames_before(1193181), 61);
}

}  // namespace
}  // namespace quib::programs
