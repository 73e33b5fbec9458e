#include "media/wav_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/output_file.h"
#include "tests/support/temp_folder.h"

namespace quib::media {
namespace {

TEST(WavFile, WritesMonoSixteenBitPcmThatReadsBack) {
  const test::TempFolder folder;
  const auto path = folder / "sound.wav";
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
}

std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::int16_t> read_back(const std::filesystem::path& path, SF_INFO& info) {
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
  sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

TEST(WavFile, TheContainerIsWavWhileItsSizesCanSayTheDataAndRf64Beyond) {
  struct Case {
    std::uint64_t data_bytes;
    WavContainer container;
    std::uint64_t file_bytes;  // for data_bytes / 2 samples
  };
  // The RIFF size (36 + data) stops at 2^32 - 1; RF64's header is 104 bytes.
  for (const Case& c :
       {Case{0, WavContainer::wav, 44}, Case{22'749'370, WavContainer::wav, 22'749'414},
        Case{0xFFFFFFFFull - 37, WavContainer::wav, 0xFFFFFFFFull + 7},
        Case{0xFFFFFFFFull - 35, WavContainer::rf64, 0xFFFFFFFFull + 69},
        Case{std::uint64_t{1} << 40, WavContainer::rf64, (std::uint64_t{1} << 40) + 104}}) {
    EXPECT_EQ(container_for(c.data_bytes), c.container) << c.data_bytes;
    EXPECT_EQ(wav_file_bytes(c.data_bytes / 2), c.file_bytes) << c.data_bytes;
  }
}

// A WAV file that comes to pass what its sizes can say (a small bound stands in for 4 GiB)
// becomes the RF64 file that libsndfile writes of the same samples; up to the bound it stays
// the WAV file. So it goes both ways of writing: by name, and through the descriptor an
// output holds on its temporary, where no other descriptor is opened for the WAV, and the
// RF64 file takes the temporary's name, so that the output's rename puts it in place of the
// user's file with that file's permissions. Nothing else is left beside it.
TEST(WavFile, PastTheBoundTheFileBecomesRf64WithEverySample) {
  const test::TempFolder folder;
  std::vector<std::int16_t> samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<int>(i * 7919 % 65536) - 32768);
  {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    SNDFILE* direct = sf_open((folder / "direct.rf64").c_str(), SFM_WRITE, &info);
    ASSERT_NE(direct, nullptr);
    sf_write_short(direct, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(direct);
  }
  write_wav(folder / "plain.wav", samples, 48000);
  const auto write_in_pieces = [&](WavWriter& writer, const std::function<void()>& between) {
    for (std::size_t at = 0; at < samples.size(); at += 1500) {
      writer.write(
          std::span(samples).subspan(at, std::min<std::size_t>(1500, samples.size() - at)));
      between();
    }
    writer.close();
  };
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };

  enum class Way { by_name, through_an_outputs_descriptor };
  struct Case {
    const char* name;
    Way way;
    std::uint64_t bound;
    const char* same_as;
  };
  // 5000 samples are 10000 bytes of data.
  const Case cases[] = {
      {"exact.wav", Way::by_name, 10000, "plain.wav"},
      {"past.wav", Way::by_name, 9998, "direct.rf64"},
      {"held_exact.wav", Way::through_an_outputs_descriptor, 10000, "plain.wav"},
      {"held_past.wav", Way::through_an_outputs_descriptor, 9998, "direct.rf64"},
  };
  std::vector<std::string> expected_names = {"direct.rf64", "plain.wav"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.name;
    expected_names.push_back(c.name);
    if (c.way == Way::by_name) {
      WavWriter writer(path, 48000, c.bound);
      write_in_pieces(writer, [] {});
    } else {
      // The user's file, replaced; its permissions are not what a new file gets.
      std::ofstream(path) << "old";
      ::chmod(path.c_str(), 0604);
      OutputFile output(path, Existing::replaced);
      const auto before = open_descriptors();
      {
        WavWriter writer({.path = output.temporary_path(), .descriptor = output.descriptor()},
                         48000, c.bound);
        write_in_pieces(writer, [&] { EXPECT_EQ(open_descriptors(), before); });
      }
      EXPECT_EQ(open_descriptors(), before);
      output.commit();
      struct stat status {};
      ASSERT_EQ(::stat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0604u);
    }
    EXPECT_EQ(bytes_of(path), bytes_of(folder / c.same_as));
  }
  SF_INFO info{};
  EXPECT_EQ(read_back(folder / "past.wav", info), samples);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(folder.names(), expected_names);
}

// A device written straight into (a null device of the test's own) cannot be made anew as an
// RF64 file: past the bound the writer says so, and the device stays where it was.
TEST(WavFile, ADevicePastTheBoundStaysADevice) {
  const test::TempFolder folder;
  const auto device = folder / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "only root may make a device node";
  const std::vector<std::int16_t> samples(100);
  std::string said;
  try {
    WavWriter writer(device, 48000, 150);
    writer.write(samples);  // 200 bytes, past the bound of 150
    writer.close();
  } catch (const std::runtime_error& e) {
    said = e.what();
  }
  EXPECT_NE(said.find(device.string()), std::string::npos) << said;
  EXPECT_NE(said.find("RF64"), std::string::npos) << said;
  struct stat status {};
  ASSERT_EQ(::stat(device.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A failure names the file as the user knows it: by its path, by the name of the output whose
// temporary it is, or, for the scratch file that a video's sound is made in, as the video.
TEST(WavFile, AFailureNamesTheFileAsTheUserKnowsIt) {
  const std::filesystem::path missing = "/nonexistent-folder/sound.wav";
  struct Case {
    const char* what;
    WavTarget target;
    std::string said;
  };
  const Case cases[] = {
      {"by its path",
       {.path = missing},
       "cannot create WAV file /nonexistent-folder/sound.wav: No such file or directory"},
      {"as its output",
       {.path = missing, .shown_as = "show.wav"},
       "cannot create WAV file show.wav: No such file or directory"},
      {"as the video",
       {.path = missing, .shown_as = "show.mkv", .scratch_for_output = true},
       "cannot write show.mkv: No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      WavWriter writer(c.target, 48000);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.said) << c.what;
    }
  }
}

}  // namespace
}  // namespace quib::media
