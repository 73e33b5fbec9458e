#include "machine/sound/chance.h"

#include <bit>
#include <cstdint>

#include "machine/numeric.h"
#include "machine/time_base.h"

namespace quib::machine::sound {

namespace {

constexpr std::uint32_t kMultiplier = 16598013;   // FD43FDh
constexpr std::uint32_t kIncrement = 12820163;    // C39EC3h
constexpr std::uint32_t kSeedMask = 0xFFFFFF;     // modulus 2^24
constexpr float kSeedScale = 1.0f / 16777216.0f;  // seed / 2^24 is exact in a single
constexpr std::int64_t kDayHundredths = 24LL * 60 * 60 * 100;

void step(RandomSource& source) {
  const std::uint64_t next = std::uint64_t{source.seed} * kMultiplier + kIncrement;
  source.seed = static_cast<std::uint32_t>(next) & kSeedMask;
}

float value(const RandomSource& source) { return static_cast<float>(source.seed) * kSeedScale; }

}  // namespace

float random_next(RandomSource& source) {
  step(source);
  return value(source);
}

float random_with(RandomSource& source, float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  if ((bits >> 16) == 0) return value(source);  // +0: the last value again, no step
  if ((bits & 0x80000000u) != 0) {
    // Negative: the four bytes of x, the top one added in, restart the sequence.
    source.seed = ((bits & 0xFFFFFF) + (bits >> 24)) & kSeedMask;
  }
  return random_next(source);
}

void reseed_random(RandomSource& source, double v) {
  // Only the upper half of the double counts: its two 16-bit words, XORed, become bits 8-23.
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto mixed = static_cast<std::uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFF);
  source.seed = (mixed << 8) | (source.seed & 0xFF);
}

float clock_seconds(const Machine& m) {
  // Each run of the system clock handler is one clock tick of 65536 / 1193180 s; the time of
  // day is kept in whole hundredths, truncated.
  const std::int64_t elapsed_hundredths =
      rescale_down(m.sound.clock_ticks * kClockTickCycles, kTimerClockHz, 100);
  const std::int64_t now = (m.sound.start_time_hundredths + elapsed_hundredths) % kDayHundredths;
  // ((((h * 60 + m) * 60 + s) * 100 + c) is `now` itself; only the division is inexact.
  return single(static_cast<Extended>(now) / 100);
}

}  // namespace quib::machine::sound
