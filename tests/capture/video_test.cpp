// quib-render --video end to end, read back with ffprobe and ffmpeg. One whole lossless render
// of the CGA show (the shorter show, about 140 s of virtual time, a few seconds to render) with
// its WAV and PNG frames beside it: the video has one frame per refresh of the screen over the
// show's length at the screen's own 640 x 200 pixels, its sound is the WAV sample for sample and
// its frames are the PNG frames pixel for pixel. Then the refusals: an existing file, an unwritable folder, a missing ffmpeg.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <signal.h>
#include <unistd.h>

#include "capture_run.h"
#include "platform/png_file.h"

namespace quib::test {
namespace {

using nlohmann::json;
__extension__ typedef __int128 Wide;

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
constexpr std::int64_t kTimerClockHz = 1193180;
constexpr std::int64_t kPlayerTickCycles = 2048;
constexpr std::int64_t kFramesEvery = 100;  // ticks between the PNG frames
// CGA: 14.31818 MHz over 912 x 262 dots a frame.
constexpr std::int64_t kRateNum = 14318180;
constexpr std::int64_t kRateDen = 912 * 262;
// Every frame of the CGA show is a mode-2 screen, so the archive keeps its pixels.
constexpr int kWidth = 640;
constexpr int kHeight = 200;

std::int64_t ticks_played(const std::string& err) {
  static const std::regex kSummary(R"(quib-render: cga: (\d+) ticks played)");
  std::smatch match;
  return std::regex_search(err, match, kSummary) ? std::stoll(match[1]) : -1;
}

// The cycle whose screen frame k shows: the first whole cycle of its moment.
std::int64_t frame_cycle(std::int64_t k) {
  return static_cast<std::int64_t>(static_cast<Wide>(k) * kRateDen * kTimerClockHz /
                                   kRateNum);
}

std::vector<std::int16_t> read_wav(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
  sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

class CgaVideo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new Folder;
    run_ = new RenderRun(render({"cga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
                           (*folder_ / "show.mkv").string(), "--wav",
                           (*folder_ / "show.wav").string(), "--frames",
                           (*folder_ / "frames").string(), "--every",
                           std::to_string(kFramesEvery)}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  static const RenderRun& run() { return *run_; }
  static std::filesystem::path video() { return *folder_ / "show.mkv"; }
  static std::filesystem::path file(const std::string& name) { return *folder_ / name; }
  static std::int64_t end_cycles() { return ticks_played(run_->err) * kPlayerTickCycles; }
  // Frames whose moment lies before the end: ceil(end * rate).
  static std::int64_t expected_frames() {
    const Wide d = static_cast<Wide>(kRateDen) * kTimerClockHz;
    return static_cast<std::int64_t>((static_cast<Wide>(end_cycles()) * kRateNum + d - 1) / d);
  }
  static json probe() {
    return json::parse(command_output(
        "ffprobe -v error -count_packets -show_entries stream=codec_type,codec_name,width,height,"
        "pix_fmt,display_aspect_ratio,avg_frame_rate,nb_read_packets,sample_rate,channels:"
        "format=duration,format_name -of json '" +
        video().string() + "'"));
  }

 private:
  static inline Folder* folder_ = nullptr;
  static inline RenderRun* run_ = nullptr;
};

TEST_F(CgaVideo, IsALosslessMatroskaFileWithAFrameForEveryRefresh) {
  ASSERT_EQ(run().exit_code, 0) << run().err;
  ASSERT_GT(end_cycles(), 0) << run().err;
  const json info = probe();
  ASSERT_EQ(info["streams"].size(), 2u) << info;
  const json& picture = info["streams"][0];
  const json& sound = info["streams"][1];
  EXPECT_NE(info["format"]["format_name"].get<std::string>().find("matroska"), std::string::npos);
  EXPECT_EQ(picture["codec_name"], "ffv1");
  EXPECT_EQ(picture["width"], kWidth);
  EXPECT_EQ(picture["height"], kHeight);
  EXPECT_EQ(picture["display_aspect_ratio"], "4:3");
  EXPECT_EQ(std::stoll(picture["nb_read_packets"].get<std::string>()), expected_frames());
  // Matroska keeps times in milliseconds, so the rate it reports is close, not exact.
  const std::string rate = picture["avg_frame_rate"];
  const double fps = std::stod(rate.substr(0, rate.find('/'))) /
                     std::stod(rate.substr(rate.find('/') + 1));
  EXPECT_NEAR(fps, static_cast<double>(kRateNum) / kRateDen, 0.01) << rate;
  const double length_s = static_cast<double>(end_cycles()) / kTimerClockHz;
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), length_s,
              static_cast<double>(kRateDen) / kRateNum);
  EXPECT_EQ(sound["codec_name"], "flac");
  EXPECT_EQ(sound["sample_rate"], "48000");
  EXPECT_EQ(sound["channels"], 1);
}

TEST_F(CgaVideo, SoundIsTheWavSampleForSample) {
  ASSERT_EQ(run().exit_code, 0) << run().err;
  const auto wav = read_wav(file("show.wav"));
  ASSERT_GT(wav.size(), 48000u * 100);
  const std::string pcm =
      command_output("ffmpeg -v error -i '" + video().string() + "' -map 0:a -f s16le -");
  ASSERT_EQ(pcm.size(), wav.size() * 2);
  std::vector<std::int16_t> decoded(wav.size());
  std::memcpy(decoded.data(), pcm.data(), pcm.size());
  std::size_t first_difference = 0;
  while (first_difference < wav.size() && wav[first_difference] == decoded[first_difference])
    ++first_difference;
  EXPECT_EQ(first_difference, wav.size()) << "the sound differs from sample " << first_difference;
}

TEST_F(CgaVideo, FramesAreThePngFramesOfTheirMomentPixelForPixel) {
  ASSERT_EQ(run().exit_code, 0) << run().err;
  // Time moves in whole player ticks, so frame k shows the screen of the tick its moment falls
  // in; those ticks that have a PNG frame give the comparison. Eight of them, from the first
  // frame to the last.
  std::vector<std::int64_t> candidates;
  for (std::int64_t k = 0; k < expected_frames(); ++k)
    if (frame_cycle(k) / kPlayerTickCycles % kFramesEvery == 0) candidates.push_back(k);
  ASSERT_GE(candidates.size(), 8u);
  std::vector<std::int64_t> chosen;
  for (std::size_t i = 0; i < 8; ++i) chosen.push_back(candidates[i * (candidates.size() - 1) / 7]);

  // Each frame decoded on its own after a seek to just before its moment (Matroska rounds the
  // moments to milliseconds; the frame before is a whole frame period earlier).
  constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 3;
  std::string rgb;
  for (const std::int64_t k : chosen) {
    const double seek_s = static_cast<double>(k) * kRateDen / kRateNum - 0.0006;
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.6f", seek_s < 0 ? 0.0 : seek_s);
    rgb += command_output(std::string("ffmpeg -v error -ss ") + seek + " -i '" +
                          video().string() +
                          "' -map 0:v -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  }
  ASSERT_EQ(rgb.size(), chosen.size() * kFrameBytes);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::int64_t tick = frame_cycle(chosen[i]) / kPlayerTickCycles;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(tick));
    const auto png = platform::read_png(file("frames") / name);
    const auto* frame = reinterpret_cast<const std::uint8_t*>(rgb.data()) + i * kFrameBytes;
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    int wrong = 0;
    for (std::size_t pixel = 0; pixel < kFrameBytes / 3; ++pixel)
      wrong += std::memcmp(png.rgb.data() + pixel * 3, frame + pixel * 3, 3) != 0;
    EXPECT_EQ(wrong, 0) << "frame " << chosen[i] << " against " << name << " (" << png.width
                        << " x " << png.height << ")";
  }
}

TEST(VideoRefusals, AnExistingFileIsKeptWithoutOverwrite) {
  Folder folder;
  const auto target = folder / "show.mkv";
  std::ofstream(target) << "earlier";
  const RenderRun run = render({"cga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
                          target.string()});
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
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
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
  const int pid = start_render({"vga", "--clock", "12:00:00", "--dir", kShare, "-q", "--video",
                                (folder / "show.mkv").string(), "--wav",
                                (folder / "show.wav").string()},
                               io / "stderr");
  // Once the encoder is at work (its temporary file has grown), the interrupt comes.
  bool working = false;
  for (int i = 0; i < 400 && !working; ++i) {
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
      {{"--video", (folder / "show.mkv").string(), "--rate", "768000"}, "FLAC"},
      {{"--video", (folder / "show.MKV").string(), "--rate", "655345"}, "FLAC"},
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
