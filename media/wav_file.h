#pragma once
// WAV files of the speaker's sound: 16-bit PCM, mono. Sound whose data passes what the 32-bit
// sizes of a WAV file can state becomes an RF64 file, the same layout with 64-bit sizes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "media/end_cleanup.h"

namespace quib::media {

// The most data a WAV file can hold: its RIFF size counts the 36 bytes of the header after it
// besides the data, and stops at 2^32 - 1.
inline constexpr std::uint64_t kWavMostDataBytes = 0xFFFFFFFFu - 36;

enum class WavContainer { wav, rf64 };

// The container for `data_bytes` of samples: WAV while its sizes can say them, RF64 beyond.
constexpr WavContainer container_for(std::uint64_t data_bytes,
                                     std::uint64_t wav_most_data_bytes = kWavMostDataBytes) {
  return data_bytes <= wav_most_data_bytes ? WavContainer::wav : WavContainer::rf64;
}

// The bytes of the whole file that holds `samples` samples (header and data).
std::uint64_t wav_file_bytes(std::uint64_t samples,
                             std::uint64_t wav_most_data_bytes = kWavMostDataBytes);

// The file a writer writes, and what its failures call it.
struct WavTarget {
  std::filesystem::path path;
  // The name that failures give (empty: the path): the output the user asked for, where `path`
  // is its temporary or the device it leads to.
  std::string shown_as = {};
  // A scratch file that the output of that name is made from (a video's sound): a failure is
  // told as that output's, "cannot write NAME: reason", as the scratch file's own are.
  bool scratch_for_output = false;
  // Open for reading and writing at the start of the file, and kept by its owner: a file
  // already made uses no other descriptor. -1: the writer creates the file (or empties it).
  int descriptor = -1;
};

// Writes a WAV file as samples come, for recordings of any length: a WAV file first, copied
// once into an RF64 file in its place when the data is about to pass `wav_most_data_bytes`
// (tests give a smaller bound). Failures throw std::runtime_error naming the file as its
// target says and the reason.
class WavWriter {
 public:
  // Creates the file at `path` (or empties it) and writes it.
  WavWriter(const std::filesystem::path& path, int sample_rate_hz,
            std::uint64_t wav_most_data_bytes = kWavMostDataBytes);
  WavWriter(const WavTarget& target, int sample_rate_hz,
            std::uint64_t wav_most_data_bytes = kWavMostDataBytes);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(std::span<const std::int16_t> samples);
  // Completes the file; the destructor closes it too, but only this reports a failure.
  void close();

 private:
  struct File;
  WavWriter(int descriptor, bool owned, const WavTarget& target, int sample_rate_hz,
            std::uint64_t wav_most_data_bytes);
  void become_rf64();
  void release();

  File* file_ = nullptr;
  WavTarget target_;
  std::filesystem::path rf64_path_;  // where the RF64 file is made before it takes the path
  RemovedAtEnd rf64_removal_;
  int sample_rate_hz_ = 0;
  std::uint64_t wav_most_data_bytes_ = kWavMostDataBytes;
  std::uint64_t data_bytes_ = 0;
  WavContainer container_ = WavContainer::wav;
};

// The whole sound at once.
void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
               int sample_rate_hz);

}  // namespace quib::media
