// quib-render's lossless .mkv of the VGA show with its held ending: mode 13's pictures and the
// 40-column crash screen on one 320 x 400 canvas, each whole, read back with ffprobe and
// ffmpeg beside the render's PNG frames and screenshot.
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "capture_run.h"
#include "media/png_file.h"
#include "video_reading.h"

namespace quib::test {
namespace {

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
constexpr std::int64_t kFramesEvery = 5000;  // ticks between the PNG frames
// VGA: 25.175 MHz over 800 x 449 dots a frame.
constexpr Rate kVgaRate{25175000, 800 * 449};
constexpr int kWidth = 320;
constexpr int kHeight = 400;
constexpr double kMillisecondRounding = 0.0005 + 1e-9;

TEST(VgaMaster, KeepsModeThirteenAndTheHeldTextScreenWholeOnThreeHundredTwentyByFourHundred) {
  Folder folder;
  const RenderRun run =
      render({"vga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
              (folder / "show.mkv").string(), "--frames", (folder / "frames").string(), "--every",
              std::to_string(kFramesEvery), "--screenshot", (folder / "end.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::int64_t end_cycles = ticks_played(run.err) * kPlayerTickCycles;
  ASSERT_GT(end_cycles, 0) << run.err;

  const nlohmann::json info = probe(folder / "show.mkv");
  const nlohmann::json& picture = info["streams"][0];
  EXPECT_EQ(picture["codec_name"], "zmbv");
  EXPECT_EQ(picture["pix_fmt"], "pal8");
  EXPECT_EQ(picture["width"], kWidth);
  EXPECT_EQ(picture["height"], kHeight);
  EXPECT_EQ(picture["display_aspect_ratio"], "4:3");

  // The held crash screen, 720 x 400 as a monitor shows it: every glyph pixel is there.
  const auto screenshot = media::read_png(folder / "end.png");
  ASSERT_EQ(screenshot.width, 720);
  const std::size_t picture_bytes = std::size_t{kWidth} * kHeight * 3;
  EXPECT_EQ(pixels_off_picture(last_picture(folder / "show.mkv", picture_bytes), kWidth, kHeight,
                               screenshot),
            0);

  // Mode 13's pictures, a pixel a 1 x 2 block: at three moments that have a PNG frame, from the
  // start to the end, each stored picture is that frame's.
  const auto times = packet_times(folder / "show.mkv");
  const auto frames = frame_numbers(times, kVgaRate, kMillisecondRounding);
  std::vector<std::int64_t> candidates;
  for (std::int64_t k = 0; k < kVgaRate.frames_before(end_cycles); ++k)
    if (kVgaRate.cycle_of(k) / kPlayerTickCycles % kFramesEvery == 0) candidates.push_back(k);
  ASSERT_GE(candidates.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int64_t k = candidates[i * (candidates.size() - 1) / 2];
    const auto stored = std::upper_bound(frames.begin(), frames.end(), k) - frames.begin() - 1;
    const std::int64_t tick = kVgaRate.cycle_of(k) / kPlayerTickCycles;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(tick));
    const auto png = media::read_png(folder / "frames" / name);
    ASSERT_EQ(png.width, 320);
    EXPECT_EQ(pixels_off_picture(picture_at(folder / "show.mkv", times[stored] - 0.0004), kWidth,
                                 kHeight, png),
              0)
        << "frame " << k << ", " << name;
  }
}

// Without the held ending the master keeps mode 13's own 320 x 200 pixels, and every picture
// decodes as it did when each canvas was painted whole: the digest was taken then.
TEST(VgaMaster, WithoutTheHoldDecodesToThePicturesItHasAlwaysHad) {
  Folder folder;
  const RenderRun run = render({"vga", "--clock", "12:00:00", "--dir", kShare, "-q", "--hold", "0",
                                "--video", (folder / "show.mkv").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(probe(folder / "show.mkv")["streams"][0]["width"], 320);
  EXPECT_EQ(pictures_fnv(folder / "show.mkv"), 0x270aaf81fd5a9f21ULL);
}

}  // namespace
}  // namespace quib::test
