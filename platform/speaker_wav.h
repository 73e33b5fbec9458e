#pragma once
// The speaker's sound of a whole run, from its events, as a WAV output file.
#include <cstdint>
#include <span>

#include "machine/host.h"
#include "platform/output_file.h"

namespace quib::platform {

// Renders the samples from cycle 0 to `end_cycle` into `file`'s temporary, complete but not yet
// committed. Throws as write_speaker_wav does.
void fill_speaker_wav(OutputFile& file, std::span<const machine::SpeakerEvent> events,
                      std::int64_t end_cycle, int sample_rate_hz);
// Renders the samples from cycle 0 to `end_cycle` and writes them into `file`, then commits it.
// Throws std::runtime_error (OutputError when the file cannot be written).
void write_speaker_wav(OutputFile& file, std::span<const machine::SpeakerEvent> events,
                       std::int64_t end_cycle, int sample_rate_hz);

}  // namespace quib::platform
