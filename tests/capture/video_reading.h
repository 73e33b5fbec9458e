#pragma once
// Reading quib-render's videos back for the capture tests, with ffprobe and ffmpeg, and the
// moments at which the show's frames fall, computed here on their own.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/png_file.h"
#include "tests/support/program_output.h"

namespace quib::test {

constexpr std::int64_t kTimerClockHz = 1193180;
constexpr std::int64_t kPlayerTickCycles = 2048;

// A frame rate as num / den frames a second.
struct Rate {
  std::int64_t num;
  std::int64_t den;
  double period_s() const { return static_cast<double>(den) / static_cast<double>(num); }
  // The first whole cycle of frame k's moment.
  std::int64_t cycle_of(std::int64_t k) const;
  // Frames whose moment lies before `cycle`.
  std::int64_t frames_before(std::int64_t cycle) const;
};
// CGA: 14.31818 MHz over 912 x 262 dots a frame.
inline constexpr Rate kCgaRate{14318180, 912 * 262};
inline constexpr Rate k60Hz{60, 1};

// Cycles of the held ending for `seconds`, as quib-render counts them.
std::int64_t hold_cycles(double seconds);
// The samples between two moments, as the video's sound counts them.
std::int64_t samples_between(std::int64_t from_cycle, std::int64_t to_cycle, int rate_hz);

nlohmann::json probe(const std::filesystem::path& video);
// The video stream's packets' moments in seconds, in decoding order.
std::vector<double> packet_times(const std::filesystem::path& video);
// The frame number (at `rate`) nearest each moment; fails the test where a moment lies
// further than `tolerance_s` from its frame's.
std::vector<std::int64_t> frame_numbers(const std::vector<double>& times, Rate rate,
                                        double tolerance_s);
// The first picture whose moment is at or after `seconds`, as RGB bytes.
std::string picture_at(const std::filesystem::path& video, double seconds);
// The last picture of the video, `picture_bytes` of RGB.
std::string last_picture(const std::filesystem::path& video, std::size_t picture_bytes);
// Every picture's MD5 in order, one a frame as ffmpeg decodes them.
std::vector<std::string> picture_digests(const std::filesystem::path& video);
// FNV-1a over those digests one after another: the whole sequence of decoded pictures.
std::uint64_t pictures_fnv(const std::filesystem::path& video);
// The sound, decoded to 16-bit mono samples at `rate_hz`.
std::vector<std::int16_t> decoded_sound(const std::filesystem::path& video, int rate_hz = 48000);

// The canvas pixels (`width` x `height`, RGB) that differ from the picture drawn on it
// nearest-neighbour by more than `tolerance` in any channel.
int pixels_off_picture(const std::string& canvas, int width, int height,
                       const machine::ScreenPicture& picture, int tolerance = 0);

}  // namespace quib::test
