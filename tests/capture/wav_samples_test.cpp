// The video's sound read back from its WAV file a block at a time, as a WAV file and as the
// RF64 file that a long sound becomes; a file of other samples is refused.
#include "programs/render/video/wav_samples.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "media/wav_file.h"
#include "tests/support/temp_folder.h"

namespace quib::programs {
namespace {

TEST(WavSamples, ReadsTheSamplesOfAWavAndAnRf64FileInBlocks) {
  std::vector<std::int16_t> samples(1001);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(i * 37 - 16000);
  const test::TempFolder folder;
  struct Case {
    const char* name;
    std::uint64_t wav_most_data_bytes;
  };
  for (const Case c : {Case{"short.wav", media::kWavMostDataBytes}, Case{"long.wav", 1000}}) {
    {
      media::WavWriter writer(folder / c.name, 8000, c.wav_most_data_bytes);
      writer.write(samples);
      writer.close();
    }
    WavSamples sound(folder / c.name, 8000);
    std::vector<std::uint8_t> bytes;
    std::int64_t read = 0;
    while (!sound.at_end()) read += sound.read(300, bytes);
    ASSERT_EQ(read, static_cast<std::int64_t>(samples.size())) << c.name;
    ASSERT_EQ(bytes.size(), samples.size() * 2) << c.name;
    EXPECT_EQ(std::memcmp(bytes.data(), samples.data(), bytes.size()), 0) << c.name;
  }
}

TEST(WavSamples, AnotherRateOrAFileOfNoSoundIsRefused) {
  const test::TempFolder folder;
  media::write_wav(folder / "sound.wav", std::vector<std::int16_t>(10), 8000);
  EXPECT_THROW(WavSamples(folder / "sound.wav", 48000), std::runtime_error);
  std::ofstream(folder / "text.wav") << "not a sound";
  EXPECT_THROW(WavSamples(folder / "text.wav", 8000), std::runtime_error);
  EXPECT_THROW(WavSamples(folder / "missing.wav", 8000), std::runtime_error);
}

}  // namespace
}  // namespace quib::programs
