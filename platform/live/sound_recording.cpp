/*
 * Passes samples to a WAV writer and counts them; the file stays only once the writer has closed
 * without throwing.
 */
#include "platform/live/sound_recording.h"

namespace quib::platform {

SoundRecording::SoundRecording(const std::filesystem::path& folder, std::string_view program,
                               int sample_rate_hz)
    : files_(folder, capture_name(program), {".wav"}),
      wav_(std::make_unique<media::WavWriter>(files_.path(0), sample_rate_hz)) {
  // The writer has the file open by now, made by us a moment before.
  files_.close(0);
}

SoundRecording::~SoundRecording() = default;

void SoundRecording::write(std::span<const std::int16_t> samples) {
  wav_->write(samples);
  // Reached only if the write did not throw, so a failed block is not counted.
  samples_written_ += static_cast<std::int64_t>(samples.size());
}

void SoundRecording::finish() {
  // Closing comes first: if it throws, the file is never marked to be kept.
  wav_->close();
  files_.keep();
}

bool SoundRecording::keep_what_was_recorded() {
  if (samples_written_ == 0) return false;
  try {
    finish();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quib::platform
