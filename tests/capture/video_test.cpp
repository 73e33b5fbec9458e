// quib-render's lossless .mkv end to end, read back with ffprobe and ffmpeg: a render of the
// CGA show (the shorter show, about 140 s of virtual time) with its WAV, PNG frames and
// screenshot beside it; the same video again, and one at 60 Hz without the held ending. The CGA
// show ends in 720 x 400 text, so the master's canvas is 720 x 400 and the show's 640 x 200
// pictures are compared through the canvas's nearest mapping. Then the refusals: an existing file,
// an unwritable folder, a missing ffmpeg.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "capture_run.h"
#include "media/png_file.h"
#include "tests/support/child_process.h"
#include "video_reading.h"

namespace quib::test {
namespace {

using nlohmann::json;

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
constexpr std::int64_t kFramesEvery = 100;  // ticks between the PNG frames
constexpr double kHoldSeconds = 3.0;        // quib-render's default
constexpr int kWidth = 720;
constexpr int kHeight = 400;
constexpr std::size_t kPictureBytes = std::size_t{kWidth} * kHeight * 3;
// Matroska keeps moments in whole milliseconds, rounded.
constexpr double kMillisecondRounding = 0.0005 + 1e-9;

class CgaMaster : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new Folder;
    run_ = new RenderRun(
        render(with({"--video", file("show.mkv").string(), "--wav", file("show.wav").string(),
                     "--frames", file("frames").string(), "--every", std::to_string(kFramesEvery),
                     "--screenshot", file("end.png").string()})));
  }
  static std::vector<std::string> with(std::vector<std::string> more) {
    const std::vector<std::string> common{"cga", "--clock", "12:00:00", "--dir", kShare, "-q"};
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }

  static std::filesystem::path file(const std::string& name) { return *folder_ / name; }
  static std::int64_t end_cycles() { return ticks_played(run_->err) * kPlayerTickCycles; }
  static std::int64_t video_end_cycles() { return end_cycles() + hold_cycles(kHoldSeconds); }
  static void expect_rendered() {
    ASSERT_EQ(run_->exit_code, 0) << run_->err;
    ASSERT_GT(end_cycles(), 0) << run_->err;
  }

  static inline Folder* folder_ = nullptr;
  static inline RenderRun* run_ = nullptr;
};

TEST_F(CgaMaster, IsLosslessZmbvAndLastsToTheEndOfTheHold) {
  expect_rendered();
  const json info = probe(file("show.mkv"));
  ASSERT_EQ(info["streams"].size(), 2u) << info;
  const json& picture = info["streams"][0];
  const json& sound = info["streams"][1];
  EXPECT_NE(info["format"]["format_name"].get<std::string>().find("matroska"), std::string::npos);
  EXPECT_EQ(picture["codec_name"], "zmbv");
  EXPECT_EQ(picture["pix_fmt"], "pal8");
  EXPECT_EQ(picture["width"], kWidth);
  EXPECT_EQ(picture["height"], kHeight);
  EXPECT_EQ(picture["display_aspect_ratio"], "4:3");
  EXPECT_EQ(sound["codec_name"], "flac");
  EXPECT_EQ(sound["sample_rate"], "48000");
  EXPECT_EQ(sound["channels"], 1);
  // The end of the hold, rounded up to the end of the frame period in which it falls.
  const double length_s =
      static_cast<double>(kCgaRate.frames_before(video_end_cycles())) * kCgaRate.period_s();
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), length_s, 0.001);
}

TEST_F(CgaMaster, StoresEachPictureOnceAtARefreshMoment) {
  expect_rendered();
  const auto frames = frame_numbers(packet_times(file("show.mkv")), kCgaRate, kMillisecondRounding);
  ASSERT_GT(frames.size(), 100u);
  EXPECT_EQ(frames.front(), 0);
  // The last frame comes again at the video's last moment, so that players show it to the end.
  EXPECT_EQ(frames.back(), kCgaRate.frames_before(video_end_cycles()) - 1);
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()) &&
              std::adjacent_find(frames.begin(), frames.end()) == frames.end());
  // Far fewer pictures than refreshes: repeats are not stored.
  EXPECT_LT(frames.size() * 2, static_cast<std::size_t>(frames.back()));
  const auto digests = picture_digests(file("show.mkv"));
  ASSERT_EQ(digests.size(), frames.size());
  for (std::size_t i = 1; i + 1 < digests.size(); ++i)
    EXPECT_NE(digests[i], digests[i - 1]) << "frame " << frames[i] << " repeats the one before";
  EXPECT_EQ(digests.back(), digests[digests.size() - 2]);
}

TEST_F(CgaMaster, SoundIsTheWavSampleForSampleThenTheHoldsSilence) {
  expect_rendered();
  const auto wav = read_wav(file("show.wav"));
  ASSERT_GT(wav.size(), 48000u * 100);
  const auto decoded = decoded_sound(file("show.mkv"));
  ASSERT_EQ(decoded.size(), wav.size() + samples_between(end_cycles(), video_end_cycles(), 48000));
  const auto differs = std::mismatch(wav.begin(), wav.end(), decoded.begin());
  EXPECT_EQ(differs.first, wav.end())
      << "the sound differs from sample " << differs.first - wav.begin();
  EXPECT_TRUE(std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(wav.size()), decoded.end(),
                          [](std::int16_t s) { return s == 0; }));
}

TEST_F(CgaMaster, PicturesAreThePngFramesOfTheirMomentPixelForPixel) {
  expect_rendered();
  const auto times = packet_times(file("show.mkv"));
  const auto frames = frame_numbers(times, kCgaRate, kMillisecondRounding);
  // Time moves in whole player ticks, so frame k shows the screen of the tick its moment falls
  // in; those ticks that have a PNG frame give the comparison. Eight of them, from the first
  // frame to the last; each shows the picture stored last at or before its moment.
  std::vector<std::int64_t> candidates;
  for (std::int64_t k = 0; k < kCgaRate.frames_before(end_cycles()); ++k)
    if (kCgaRate.cycle_of(k) / kPlayerTickCycles % kFramesEvery == 0) candidates.push_back(k);
  ASSERT_GE(candidates.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const std::int64_t k = candidates[i * (candidates.size() - 1) / 7];
    const auto stored = std::upper_bound(frames.begin(), frames.end(), k) - frames.begin() - 1;
    // Decoded on its own after a seek to just before its stored moment.
    const std::string rgb = picture_at(file("show.mkv"), times[stored] - 0.0004);
    const std::int64_t tick = kCgaRate.cycle_of(k) / kPlayerTickCycles;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(tick));
    const auto png = media::read_png(file("frames") / name);
    ASSERT_EQ(png.width, 640);
    EXPECT_EQ(pixels_off_picture(rgb, kWidth, kHeight, png), 0) << "frame " << k << ", " << name;
  }
}

TEST_F(CgaMaster, HoldsTheScreenshotFromTheEndOfTheRun) {
  expect_rendered();
  const auto frames = frame_numbers(packet_times(file("show.mkv")), kCgaRate, kMillisecondRounding);
  // The held screen is a new picture at the first refresh at or after the end.
  const std::int64_t first_held = kCgaRate.frames_before(end_cycles());
  EXPECT_NE(std::find(frames.begin(), frames.end(), first_held), frames.end());
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [&](auto k) { return k > first_held; }), 1);
  const auto screenshot = media::read_png(file("end.png"));
  EXPECT_EQ(pixels_off_picture(last_picture(file("show.mkv"), kPictureBytes), kWidth, kHeight,
                               screenshot),
            0);
}

// Every picture decodes as it did when each canvas was painted whole and copied on its way to
// the encoder: the digest was taken then.
TEST_F(CgaMaster, DecodesToThePicturesItHasAlwaysHad) {
  expect_rendered();
  EXPECT_EQ(pictures_fnv(file("show.mkv")), 0x533f64b3a5ac4781ULL);
}

TEST_F(CgaMaster, TwoRendersGiveTheSameBytes) {
  expect_rendered();
  // The other outputs of the first render do not change its video either.
  ASSERT_EQ(render(with({"--video", file("again.mkv").string()})).exit_code, 0);
  EXPECT_EQ(read_file(file("show.mkv")), read_file(file("again.mkv")));
}

TEST_F(CgaMaster, At60HzEachFrameShowsTheNearestEarlierPicture) {
  expect_rendered();
  ASSERT_EQ(
      render(with({"--video", file("sixty.mkv").string(), "--fps", "60", "--hold", "0"})).exit_code,
      0);
  const auto times = packet_times(file("sixty.mkv"));
  const auto frames = frame_numbers(times, k60Hz, kMillisecondRounding);
  ASSERT_GT(frames.size(), 100u);
  // Without the hold the video ends with the run, and stays on the show's own pictures.
  EXPECT_EQ(frames.back(), k60Hz.frames_before(end_cycles()) - 1);
  EXPECT_EQ(probe(file("sixty.mkv"))["streams"][0]["width"], 640);
  // 60 Hz frame k shows the show's frame j at or before its moment; where that frame's tick
  // has a PNG, the two are the same picture.
  std::vector<std::pair<std::int64_t, std::int64_t>> candidates;  // (k, the PNG's tick)
  for (std::int64_t k = 0; k < k60Hz.frames_before(end_cycles()); ++k) {
    const std::int64_t j = k * kCgaRate.num / (60 * kCgaRate.den);
    const std::int64_t tick = kCgaRate.cycle_of(j) / kPlayerTickCycles;
    if (tick % kFramesEvery == 0) candidates.emplace_back(k, tick);
  }
  ASSERT_GE(candidates.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto [k, tick] = candidates[i * (candidates.size() - 1) / 2];
    const auto stored = std::upper_bound(frames.begin(), frames.end(), k) - frames.begin() - 1;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(tick));
    const auto png = media::read_png(file("frames") / name);
    EXPECT_EQ(
        pixels_off_picture(picture_at(file("sixty.mkv"), times[stored] - 0.0004), 640, 200, png), 0)
        << "frame " << k << ", " << name;
  }
}

TEST(VideoRefusals, AnExistingFileIsKeptWithoutOverwrite) {
  Folder folder;
  const auto target = folder / "show.mkv";
  std::ofstream(target) << "earlier";
  const RenderRun run =
      render({"cga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video", target.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("exists already"), std::string::npos) << run.err;
  std::ifstream in(target);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "earlier");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"show.mkv"});
}

TEST(VideoRefusals, AnUnwritableFolderFailsAtOnceAndLeavesNothing) {
  Folder folder;
  // A folder without write permission (which root ignores) and one that is missing.
  const auto locked = folder / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::vector<std::filesystem::path> targets{folder / "missing" / "show.mkv"};
  if (::access(locked.c_str(), W_OK) != 0) targets.push_back(locked / "show.mp4");
  for (const auto& target : targets) {
    const RenderRun run =
        render({"cga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video", target.string()});
    EXPECT_EQ(run.exit_code, 1) << target << ": " << run.err;
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"locked"});
}

TEST(VideoRefusals, WithoutFfmpegTheMessageNamesThePackage) {
  Folder empty;
  const RenderRun run = render({"cga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
                                (empty / "show.mkv").string()},
                               empty.path().string());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Debian package ffmpeg"), std::string::npos) << run.err;
  EXPECT_TRUE(empty.names().empty());
}

TEST(VideoInterrupt, CtrlCStopsTheRenderRemovesItsTemporariesAndExits130) {
  Folder folder;
  Folder io;
  const int pid =
      start_render({"vga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
                    (folder / "show.mkv").string(), "--wav", (folder / "show.wav").string()},
                   io / "stderr");
  // Once the encoder is at work (its temporary file has grown), the interrupt comes.
  bool working = false;
  for (int i = 0; i < 2400 && !working; ++i) {
    ::usleep(25000);
    for (const auto& name : folder.names())
      if (name.find(".show.mkv.partial") == 0 && std::filesystem::file_size(folder / name) > 0)
        working = true;
  }
  ASSERT_TRUE(working) << folder.names().size();
  ::kill(pid, SIGINT);
  EXPECT_EQ(finish_render(pid), 130);
  EXPECT_TRUE(folder.names().empty()) << folder.names().front();
}

// ffmpeg is handed every path as a file: a folder named like a URL's protocol, a name with a
// pipe, a question mark and a space, a folder whose name starts with a dash are all just files
// to it. The paths are relative, as a user types them, so that each is what ffmpeg would see.
TEST(VideoPaths, NamesThatLookLikeURLsOrOptionsAreFiles) {
  for (const std::string video : {"tcp:/a|b?c d.mkv", "-v/x.mkv"}) {
    Folder folder;
    const std::filesystem::path target = folder / video;
    std::filesystem::create_directory(target.parent_path());
    ChildSettings settings;
    settings.directory = folder.path();
    const int code = wait_for_child(
        start_child({bin("quib-render"), "cga", "--clock", "12:00:00", "--dir", kShare, "-q",
                     "--video", video, "--rate", "1000", "--hold", "0"},
                    {"/dev/null", "/dev/null", folder / "err"}, settings),
        120);
    EXPECT_EQ(code, 0) << video << ": " << read_file(folder / "err");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{target.filename().string()}) << video;
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(target, ec), 10000u) << video;
  }
}

// The master's sound takes any rate that --rate does; at the lowest it is still the WAV's.
TEST(VideoRates, TheMastersSoundIsTheWavAtTheLowestRate) {
  Folder folder;
  const RenderRun run = render({"cga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
                                (folder / "show.mkv").string(), "--wav",
                                (folder / "show.wav").string(), "--rate", "1000", "--hold", "0"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto wav = read_wav(folder / "show.wav");
  ASSERT_GT(wav.size(), 1000u * 100);
  EXPECT_EQ(decoded_sound(folder / "show.mkv", 1000), wav);
}

TEST(VideoRefusals, OtherContainersAndRatesAreUsageErrors) {
  Folder folder;
  struct Case {
    std::vector<std::string> extra;
    const char* said;  // in the message
  };
  // Sound rates that the video's codec cannot carry are refused before anything is rendered;
  // the extension's letter case does not matter.
  const Case cases[] = {
      {{"--video", (folder / "show.avi").string()}, ".mkv or .mp4"},
      {{"--video", (folder / "show.mkv").string(), "--fps", "50"}, "--fps"},
      {{"--fps", "60"}, "--fps"},
      {{"--video", (folder / "show.MKV").string(), "--fps", "50"}, "--fps"},
      {{"--video", (folder / "show.mkv").string(), "--hold", "nan"}, "--hold"},
      {{"--video", (folder / "show.mkv").string(), "--hold", "-1"}, "--hold"},
      {{"--video", (folder / "show.mp4").string(), "--rate", "44000"}, "AAC"},
      {{"--video", (folder / "show.Mp4").string(), "--rate", "192000"}, "AAC"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"cga", "-q"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RenderRun run = render(args);
    EXPECT_EQ(run.exit_code, 2) << c.extra[0] << " " << c.extra[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_TRUE(folder.names().empty());
}

}  // namespace
}  // namespace quib::test
