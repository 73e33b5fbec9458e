// quib-render's .mp4 for sharing end to end: the whole CGA show rendered twice side by side,
// once on all the machine's cores and once pinned to two, read back with ffprobe and ffmpeg.
// The renders are the longest of the capture tests, so one test makes them and checks them all.
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "capture_run.h"
#include "media/png_file.h"
#include "video_reading.h"

namespace quib::test {
namespace {

using nlohmann::json;

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
constexpr double kHoldSeconds = 3.0;
constexpr std::int64_t kFramesEvery = 1000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr std::size_t kPictureBytes = std::size_t{kWidth} * kHeight * 3;
// MP4 keeps the moments in the rate's own units; ffprobe prints them to the microsecond.
constexpr double kPrintedRounding = 0.000001;

class CgaSharing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new Folder;
    Folder& f = *folder_;
    const auto args = [&](const std::string& name) {
      return std::vector<std::string>{"cga",          "--clock",
                                      "12:00:00",     "--dir",
                                      kShare,         "-q",
                                      "--video",      (f / (name + ".mp4")).string(),
                                      "--wav",        (f / (name + ".wav")).string(),
                                      "--screenshot", (f / (name + ".png")).string(),
                                      "--frames",     (f / (name + "-frames")).string(),
                                      "--every",      std::to_string(kFramesEvery)};
    };
    const int all = start_render(args("all"), f / "all.err");
    const int pinned = start_pinned_render("0,1", args("pinned"), f / "pinned.err");
    exit_codes_ = {finish_render(all), finish_render(pinned)};
    err_ = read_file(f / "all.err");
  }
  static void TearDownTestSuite() { delete folder_; }

  static std::filesystem::path file(const std::string& name) { return *folder_ / name; }
  static std::filesystem::path video() { return file("all.mp4"); }
  static std::int64_t end_cycles() { return ticks_played(err_) * kPlayerTickCycles; }
  static std::int64_t video_end_cycles() { return end_cycles() + hold_cycles(kHoldSeconds); }
  static void expect_rendered() {
    ASSERT_EQ(exit_codes_, (std::vector<int>{0, 0})) << err_;
    ASSERT_GT(end_cycles(), 0) << err_;
  }

  // The 1280 x 800 picture back on its 640 x 400 canvas (each canvas pixel is a 2 x 2 block),
  // then the canvas against `picture` through its nearest mapping: the pixels further off
  // than the lossy coding's noise.
  static int pixels_off(const std::string& rgb, const machine::ScreenPicture& picture) {
    if (rgb.size() != kPictureBytes) return kWidth * kHeight;
    std::string canvas;
    for (int y = 0; y < kHeight; y += 2)
      for (int x = 0; x < kWidth; x += 2)
        canvas.append(rgb, (static_cast<std::size_t>(y) * kWidth + x) * 3, 3);
    return pixels_off_picture(canvas, kWidth / 2, kHeight / 2, picture, 48);
  }

  static void expect_h264_and_aac_at_1280x800_shown_at_4_to_3_with_its_index_first();
  static void expect_pictures_at_refresh_moments_showing_the_screen();
  static void expect_the_wav_aligned_within_a_millisecond_at_its_level();

  static inline Folder* folder_ = nullptr;
  static inline std::vector<int> exit_codes_;
  static inline std::string err_;
};

void CgaSharing::expect_h264_and_aac_at_1280x800_shown_at_4_to_3_with_its_index_first() {
  const json info = probe(video());
  ASSERT_EQ(info["streams"].size(), 2u) << info;
  const json& picture = info["streams"][0];
  const json& sound = info["streams"][1];
  EXPECT_EQ(picture["codec_name"], "h264");
  EXPECT_EQ(picture["pix_fmt"], "yuv420p");
  EXPECT_EQ(picture["width"], kWidth);
  EXPECT_EQ(picture["height"], kHeight);
  EXPECT_EQ(picture["sample_aspect_ratio"], "5:6");  // the container's
  EXPECT_EQ(picture["display_aspect_ratio"], "4:3");
  EXPECT_EQ(picture["has_b_frames"], 0);
  EXPECT_EQ(sound["codec_name"], "aac");
  EXPECT_EQ(sound["sample_rate"], "48000");
  // The bitstream's own aspect, which some players follow instead: the stream copied out of
  // the container, read on its own.
  EXPECT_EQ(command_output("ffmpeg -v error -i '" + video().string() +
                           "' -map 0:v -c copy -frames:v 1 -f h264 - | ffprobe -v error "
                           "-show_entries stream=sample_aspect_ratio -of csv=p=0 -"),
            "5:6\n");
  // +faststart: the index comes before the media data.
  const std::string bytes = read_file(video());
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
  const double length_s =
      static_cast<double>(kCgaRate.frames_before(video_end_cycles())) * kCgaRate.period_s();
  EXPECT_NEAR(std::stod(picture["duration"].get<std::string>()), length_s, 0.001);
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), length_s, 0.001);
}

void CgaSharing::expect_pictures_at_refresh_moments_showing_the_screen() {
  const auto times = packet_times(video());
  const auto frames = frame_numbers(times, kCgaRate, kPrintedRounding);
  ASSERT_GT(frames.size(), 100u);
  EXPECT_EQ(frames.front(), 0);
  EXPECT_EQ(frames.back(), kCgaRate.frames_before(video_end_cycles()) - 1);
  std::vector<std::int64_t> candidates;
  for (std::int64_t k = 0; k < kCgaRate.frames_before(end_cycles()); ++k)
    if (kCgaRate.cycle_of(k) / kPlayerTickCycles % kFramesEvery == 0) candidates.push_back(k);
  ASSERT_GE(candidates.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int64_t k = candidates[1 + i * (candidates.size() - 2) / 2];
    const auto stored = std::upper_bound(frames.begin(), frames.end(), k) - frames.begin() - 1;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%08lld.png",
                  static_cast<long long>(kCgaRate.cycle_of(k) / kPlayerTickCycles));
    const auto png = media::read_png(file("all-frames") / name);
    // A few pixels at sharp edges may fall outside the noise; the picture's pixels are whole.
    EXPECT_LT(pixels_off(picture_at(video(), times[stored] - 0.0004), png), 640 * 400 / 1000)
        << "frame " << k << ", " << name;
  }
  // The held ending: the text screen, each character's ninth column (the gap) left out.
  EXPECT_LT(pixels_off(last_picture(video(), kPictureBytes), media::read_png(file("all.png"))),
            640 * 400 / 1000);
}

void CgaSharing::expect_the_wav_aligned_within_a_millisecond_at_its_level() {
  const auto wav = read_wav(file("all.wav"));
  const auto decoded = decoded_sound(video());
  ASSERT_GT(wav.size(), 48000u * 100);
  EXPECT_NEAR(
      static_cast<double>(decoded.size()),
      static_cast<double>(wav.size() + samples_between(end_cycles(), video_end_cycles(), 48000)),
      1024);
  // The lag at which the two agree best, over a stretch of the middle of the show.
  const std::size_t from = 48000 * 40;
  const std::size_t count = 48000 * 20;
  ASSERT_GT(decoded.size(), from + count + 200);
  int best_lag = 0;
  double best = -1e300;
  for (int lag = -200; lag <= 200; ++lag) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; i += 3)
      sum += static_cast<double>(wav[i]) *
             decoded[static_cast<std::size_t>(static_cast<long>(i) + lag)];
    if (sum > best) best = sum, best_lag = lag;
  }
  EXPECT_LE(std::abs(best_lag), 48) << "the sound is " << best_lag << " samples late";
  double wav_energy = 0, decoded_energy = 0;
  for (std::size_t i = 0; i < wav.size(); ++i) {
    wav_energy += static_cast<double>(wav[i]) * wav[i];
    decoded_energy += static_cast<double>(decoded[i]) * decoded[i];
  }
  ASSERT_GT(wav_energy, 0);
  EXPECT_NEAR(10 * std::log10(decoded_energy / wav_energy), 0.0, 0.5) << "dB";
}

TEST_F(CgaSharing, TheWholeShowOnAllCoresAndOnTwo) {
  expect_rendered();
  {
    SCOPED_TRACE("the streams");
    expect_h264_and_aac_at_1280x800_shown_at_4_to_3_with_its_index_first();
  }
  {
    SCOPED_TRACE("the pictures");
    expect_pictures_at_refresh_moments_showing_the_screen();
  }
  {
    SCOPED_TRACE("the sound");
    expect_the_wav_aligned_within_a_millisecond_at_its_level();
  }
  EXPECT_EQ(read_file(file("all.mp4")), read_file(file("pinned.mp4")))
      << "pinned to two cores, the video's bytes differ";
}

}  // namespace
}  // namespace quib::test
