#pragma once
// A recording of the show's sound (Ctrl+F6) as a WAV file of its own in the music folder
// (captures.h says how its name is found). Started, fed and finished on the simulation thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "media/wav_file.h"
#include "platform/live/captures.h"

namespace quib::platform {

class SoundRecording {
 public:
  // Throws std::runtime_error saying why it cannot start; nothing is left behind then.
  SoundRecording(const std::filesystem::path& folder, std::string_view program, int sample_rate_hz);
  // Unfinished, the file is removed.
  ~SoundRecording();
  SoundRecording(const SoundRecording&) = delete;
  SoundRecording& operator=(const SoundRecording&) = delete;

  const std::filesystem::path& path() const { return files_.path(0); }
  // Throws std::runtime_error (a full disk, a file size limit).
  void write(std::span<const std::int16_t> samples);
  // Completes the file. Throws std::runtime_error; the file is then removed.
  void finish();
  // After a failed write: completes the file with the sound recorded until then, when there
  // is any and the file can still be completed; else the file goes. Whether it stays.
  bool keep_what_was_recorded();

 private:
  CaptureFiles files_;
  std::unique_ptr<media::WavWriter> wav_;
  std::int64_t samples_written_ = 0;
};

}  // namespace quib::platform
