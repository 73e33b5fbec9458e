#pragma once
// WAV files of the speaker's sound: 16-bit PCM, mono.
#include <cstdint>
#include <filesystem>
#include <span>

namespace quib::platform {

// Writes a WAV file as samples come, for recordings of any length. Failures throw
// std::runtime_error naming the file and the reason.
class WavWriter {
 public:
  WavWriter(const std::filesystem::path& path, int sample_rate_hz);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(std::span<const std::int16_t> samples);
  // Completes the file; the destructor closes it too, but only this reports a failure.
  void close();

 private:
  struct File;
  File* file_ = nullptr;
  std::filesystem::path path_;
};

// The whole sound at once.
void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
               int sample_rate_hz);

}  // namespace quib::platform
