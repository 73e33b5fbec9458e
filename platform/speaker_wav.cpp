#include "platform/speaker_wav.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tone_output.h"
#include "platform/wav_file.h"

namespace quib::platform {

void fill_speaker_wav(OutputFile& file, std::span<const machine::SpeakerEvent> events,
                      std::int64_t end_cycle, int sample_rate_hz) {
  // Rendered and written in pieces, so a long show never holds all its samples at once.
  constexpr std::size_t kPieceSamples = 1 << 16;
  try {
    WavWriter wav(file.temporary_path(), sample_rate_hz);
    ToneOutput tone(sample_rate_hz);
    std::vector<std::int16_t> samples;
    for (const machine::SpeakerEvent& event : events) {
      tone.render_until(event.cycle, samples);
      if (samples.size() >= kPieceSamples) {
        wav.write(samples);
        samples.clear();
      }
      tone.add(event);
    }
    tone.finish(end_cycle, samples);
    wav.write(samples);
    wav.close();
  } catch (const std::runtime_error& e) {
    // The writer names the temporary; the user asked for the target.
    std::string message = e.what();
    const std::string temporary = file.temporary_path().string();
    if (const auto at = message.find(temporary); at != std::string::npos)
      message.replace(at, temporary.size(), file.target().string());
    throw OutputError(message);
  }
  file.close();
}

void write_speaker_wav(OutputFile& file, std::span<const machine::SpeakerEvent> events,
                       std::int64_t end_cycle, int sample_rate_hz) {
  fill_speaker_wav(file, events, end_cycle, sample_rate_hz);
  file.commit();
}

}  // namespace quib::platform
