#pragma once
// The samples of a WAV (or RF64) file of this program's own, 16-bit mono, read a block at a
// time from the start of its data to its end: the video's sound, made beforehand, on its way
// into the stream that ffmpeg reads.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace quib::programs {

inline constexpr int kSoundSampleBytes = 2;  // 16-bit mono

class WavSamples {
 public:
  // Throws std::runtime_error when the file cannot be read or holds other samples than
  // 16-bit mono at `sample_rate_hz`.
  WavSamples(const std::filesystem::path& path, int sample_rate_hz);

  // Appends up to `samples` samples' bytes (little-endian) to `bytes`; the number appended,
  // fewer at the end of the file.
  std::int64_t read(std::int64_t samples, std::vector<std::uint8_t>& bytes);
  bool at_end() const { return left_ == 0; }

 private:
  struct Close {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };
  std::unique_ptr<SNDFILE, Close> file_;
  std::int64_t left_ = 0;  // samples not yet read
  std::vector<short> block_;
};

}  // namespace quib::programs
