#include "platform/wav_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <stdexcept>
#include <vector>

namespace quib::platform {
namespace {

TEST(WavFile, WritesMonoSixteenBitPcmThatReadsBack) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quib_sound_test_" + std::to_string(::getpid()) + ".wav");
  std::vector<std::int16_t> samples(3000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * 37) % 65536 - 32768);
  {
    WavWriter writer(path, 44100);
    writer.write(std::span(samples).first(1000));  // in pieces, as a recording comes
    writer.write(std::span(samples).subspan(1000));
    writer.close();
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<std::int16_t> back(samples.size() + 10);
  EXPECT_EQ(sf_read_short(file, back.data(), static_cast<sf_count_t>(back.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  back.resize(samples.size());
  EXPECT_EQ(back, samples);
  std::filesystem::remove(path);
}

TEST(WavFile, AFileThatCannotBeWrittenSaysWhich) {
  const std::vector<std::int16_t> samples(10);
  try {
    write_wav("/nonexistent-folder/sound.wav", samples, 48000);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/sound.wav"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace quib::platform
