/*
 * Turns a video file into values that tests can compare, by running ffprobe or ffmpeg on it and
 * parsing the text or raw bytes they print. Frame moments are counted in timer cycles from exact
 * fractions, so a packet's time leads to a frame number and that to a cycle. Decoded pictures
 * travel as RGB strings to the pixel comparison, which takes a string of the wrong size as a
 * complete mismatch.
 */
#include "video_reading.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "capture_run.h"

namespace quib::test {

namespace {
// 128 bits, since k * den * kTimerClockHz grows by about 2.85e11 with each CGA frame and would in
// time overflow 64.
__extension__ typedef __int128 Wide;

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
}  // namespace

std::int64_t Rate::cycle_of(std::int64_t k) const {
  // One truncating division at the end keeps errors from adding up over frames: CGA frame 1 falls
  // at 19911.97 and gives 19911.
  return static_cast<std::int64_t>(Wide{k} * den * kTimerClockHz / num);
}

std::int64_t Rate::frames_before(std::int64_t cycle) const {
  const Wide d = Wide{den} * kTimerClockHz;
  // Rounds up, so a frame that begins exactly at `cycle` is not counted: for CGA, cycle 0 gives 0,
  // 19911 gives 1 and 19912 gives 2.
  return static_cast<std::int64_t>((Wide{cycle} * num + d - 1) / d);
}

std::int64_t hold_cycles(double seconds) { return std::llround(seconds * kTimerClockHz); }

std::int64_t samples_between(std::int64_t from_cycle, std::int64_t to_cycle, int rate_hz) {
  // Each end is truncated on its own, so adjoining stretches add up exactly: at 48000 Hz cycles 0
  // to 20 give 0 samples and 20 to 40 give 1, as 0 to 40 does.
  return to_cycle * rate_hz / kTimerClockHz - from_cycle * rate_hz / kTimerClockHz;
}

nlohmann::json probe(const std::filesystem::path& video) {
  return nlohmann::json::parse(command_output(
      "ffprobe -v error -count_packets -show_entries stream=codec_type,codec_name,profile,"
      "width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,has_b_frames,"
      "nb_read_packets,sample_rate,channels,start_time,duration:format=duration,format_name "
      "-of json " +
      quoted(video)));
}

std::vector<double> packet_times(const std::filesystem::path& video) {
  std::istringstream lines(command_output(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
      quoted(video)));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stod(line));
  return times;
}

std::vector<std::int64_t> frame_numbers(const std::vector<double>& times, Rate rate,
                                        double tolerance_s) {
  std::vector<std::int64_t> frames;
  for (const double t : times) {
    const auto k = static_cast<std::int64_t>(std::llround(t / rate.period_s()));
    // A miss is recorded without stopping, so the result keeps one entry per moment and its
    // indices match those of `times`.
    EXPECT_NEAR(t, static_cast<double>(k) * rate.period_s(), tolerance_s) << "frame " << k;
    frames.push_back(k);
  }
  return frames;
}

std::string picture_at(const std::filesystem::path& video, double seconds) {
  char seek[32];
  // Callers seek slightly before a stored moment, which for the first picture would be negative.
  std::snprintf(seek, sizeof seek, "%.6f", seconds < 0 ? 0.0 : seconds);
  return command_output(std::string("ffmpeg -v error -ss ") + seek + " -i " + quoted(video) +
                        " -map 0:v -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
}

std::string last_picture(const std::filesystem::path& video, std::size_t picture_bytes) {
  // The video's last frame comes again at its last moment, so the last second holds a frame.
  const std::string pictures =
      command_output("ffmpeg -v error -sseof -1 -i " + quoted(video) +
                     " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  // An empty result makes pixels_off_picture report every pixel as off.
  if (pictures.size() < picture_bytes) return {};
  return pictures.substr(pictures.size() - picture_bytes);
}

std::vector<std::string> picture_digests(const std::filesystem::path& video) {
  std::istringstream lines(command_output("ffmpeg -v error -i " + quoted(video) +
                                          " -map 0:v -fps_mode passthrough -c:v rawvideo "
                                          "-pix_fmt rgb24 -f framemd5 -"));
  std::vector<std::string> digests;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The digest is the last comma-separated field and keeps its leading space, which pictures_fnv
    // skips.
    digests.push_back(line.substr(line.rfind(',') + 1));
  }
  return digests;
}

std::uint64_t pictures_fnv(const std::filesystem::path& video) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::string& digest : picture_digests(video))
    for (const unsigned char c : digest)
      if (c != ' ') hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

std::vector<std::int16_t> decoded_sound(const std::filesystem::path& video, int rate_hz) {
  const std::string pcm =
      command_output("ffmpeg -v error -i " + quoted(video) + " -map 0:a -f s16le -ac 1 -ar " +
                     std::to_string(rate_hz) + " -");
  std::vector<std::int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  return samples;
}

int pixels_off_picture(const std::string& canvas, int width, int height,
                       const machine::ScreenPicture& picture, int tolerance) {
  // This also keeps the reads below within `canvas`.
  if (canvas.size() != static_cast<std::size_t>(width) * height * 3) return width * height;
  int off = 0;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(std::int64_t{y} * picture.height / height);
    for (int x = 0; x < width; ++x) {
      // Truncation picks the source column: with 640 on 720, x = 0 and 1 both show column 0, and x
      // = 9 shows column 8.
      const int sx = static_cast<int>(std::int64_t{x} * picture.width / width);
      const auto* want =
          picture.rgb.data() + (static_cast<std::size_t>(sy) * picture.width + sx) * 3;
      const auto* got = reinterpret_cast<const std::uint8_t*>(canvas.data()) +
                        (static_cast<std::size_t>(y) * width + x) * 3;
      for (int c = 0; c < 3; ++c)
        if (std::abs(int{want[c]} - int{got[c]}) > tolerance) {
          // A pixel counts once, however many of its channels differ.
          ++off;
          break;
        }
    }
  }
  return off;
}

}  // namespace quib::test
