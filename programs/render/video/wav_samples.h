#pragma once
// The samples of a WAV (or RF64) file of this program's own, 16-bit mono, read a block at a
// time from the start of its data to the end of the file: the video's sound, made beforehand,
// on its way into the stream that ffmpeg reads.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quib::programs {

inline constexpr int kSoundSampleBytes = 2;        // 16-bit mono
inline constexpr std::uint16_t kPcmFormatTag = 1;  // in a WAV file's format and an AVI one's

class WavSamples {
 public:
  // Throws std::runtime_error when the file cannot be read or holds other samples than
  // 16-bit mono at `sample_rate_hz`.
  WavSamples(const std::filesystem::path& path, int sample_rate_hz);

  // Appends up to `samples` samples' bytes (little-endian) to `bytes`; the number appended,
  // fewer at the end of the file.
  std::int64_t read(std::int64_t samples, std::vector<std::uint8_t>& bytes);
  bool at_end() const { return data_left_bytes_ == 0; }

 private:
  std::ifstream file_;
  std::uint64_t data_left_bytes_ = 0;
};

}  // namespace quib::programs
