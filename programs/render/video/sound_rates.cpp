#include "programs/render/video/sound_rates.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace quib::programs {

namespace {

// AAC has a table of rates and no other.
constexpr std::array kAacRatesHz = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                    32000, 44100, 48000, 64000, 88200, 96000};

}  // namespace

std::optional<std::string> sound_rate_refusal(VideoKind kind, int rate_hz) {
  // FLAC or WavPack, the .mkv's sound, carries any rate that --rate takes.
  if (kind == VideoKind::lossless) return std::nullopt;
  if (std::find(kAacRatesHz.begin(), kAacRatesHz.end(), rate_hz) != kAacRatesHz.end())
    return std::nullopt;
  std::string rates;
  for (const int r : kAacRatesHz) rates += (rates.empty() ? "" : ", ") + std::to_string(r);
  return fmt::format("--rate {} is not a rate of the AAC sound of a .mp4 ({} Hz)", rate_hz, rates);
}

LosslessSound lossless_sound_at(int rate_hz) {
  // A FLAC frame states its rate in hertz below 65535 Hz, in tens of hertz below 655350 Hz
  // (ffmpeg writes no frame that leaves it to the stream's header).
  constexpr int kMostHertz = 65535;
  constexpr int kMostTensOfHertz = 655350;
  const bool stated = rate_hz < kMostHertz || (rate_hz % 10 == 0 && rate_hz < kMostTensOfHertz);
  return stated ? LosslessSound::flac : LosslessSound::wavpack;
}

}  // namespace quib::programs
