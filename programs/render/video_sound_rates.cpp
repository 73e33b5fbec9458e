#include "programs/render/video_sound_rates.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace quib::programs {

namespace {

// AAC has a table of rates and no other.
constexpr std::array kAacRatesHz = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                    32000, 44100, 48000, 64000, 88200, 96000};

// Each FLAC frame's header names its rate: in hertz up to 65535 or in tens of hertz up to
// 655350 (the encoder keeps clear of both ends).
bool flac_can_carry(int rate_hz) {
  return rate_hz < 65535 || (rate_hz % 10 == 0 && rate_hz < 655350);
}

}  // namespace

std::optional<std::string> sound_rate_refusal(VideoKind kind, int rate_hz) {
  if (kind == VideoKind::lossless) {
    if (flac_can_carry(rate_hz)) return std::nullopt;
    return fmt::format(
        "--rate {} is not a rate that the FLAC sound of a .mkv can carry (any rate up to "
        "65534 Hz, or a multiple of 10 Hz up to 655340 Hz)",
        rate_hz);
  }
  if (std::find(kAacRatesHz.begin(), kAacRatesHz.end(), rate_hz) != kAacRatesHz.end())
    return std::nullopt;
  std::string rates;
  for (const int r : kAacRatesHz) rates += (rates.empty() ? "" : ", ") + std::to_string(r);
  return fmt::format("--rate {} is not a rate of the AAC sound of a .mp4 ({} Hz)", rate_hz, rates);
}

}  // namespace quib::programs
