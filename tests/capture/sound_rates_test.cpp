// The lossless video's sound is FLAC at every rate that a FLAC frame can state, and WavPack at
// the others that --rate takes (1000 Hz to 768000 Hz).
#include "programs/render/video/sound_rates.h"

#include <gtest/gtest.h>

namespace quib::programs {
namespace {

TEST(LosslessSound, FlacWhereItsFramesCanStateTheRateWavPackElsewhere) {
  struct Case {
    int rate_hz;
    LosslessSound sound;
  };
  const Case cases[] = {
      {1000, LosslessSound::flac},      {48000, LosslessSound::flac},
      {65534, LosslessSound::flac},     {65535, LosslessSound::wavpack},
      {65537, LosslessSound::wavpack},  {96000, LosslessSound::flac},
      {100001, LosslessSound::wavpack}, {384000, LosslessSound::flac},
      {655340, LosslessSound::flac},    {655350, LosslessSound::wavpack},
      {768000, LosslessSound::wavpack},
  };
  for (const Case& c : cases) EXPECT_EQ(lossless_sound_at(c.rate_hz), c.sound) << c.rate_hz;
}

}  // namespace
}  // namespace quib::programs
