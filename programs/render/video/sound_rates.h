#pragma once
// The sample rates that each kind of video's sound can carry, known before the render starts
// so that a rate the encoder would refuse is a usage error, not a failure at the end.
#include <optional>
#include <string>

#include "programs/render/video/encoder.h"

namespace quib::programs {

// Why `rate_hz` cannot be the sound of that kind of video; nothing when it can.
std::optional<std::string> sound_rate_refusal(VideoKind kind, int rate_hz);

// The lossless video's sound: FLAC, or WavPack at the rates that FLAC's frames cannot state.
enum class LosslessSound { flac, wavpack };
LosslessSound lossless_sound_at(int rate_hz);

}  // namespace quib::programs
