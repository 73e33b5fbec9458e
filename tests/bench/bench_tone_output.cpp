// Rendering speed of the tone output: samples per second, and how many times faster than real
// time at 48 kHz (the target is at least 500).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/tone_output.h"

namespace {

using quib::machine::SpeakerChange;
using quib::machine::SpeakerEvent;

constexpr int kRate = 48000;
constexpr std::int64_t kTickCycles = 2048;
constexpr std::int64_t kSeconds = 60;
constexpr std::int64_t kEndCycle = kSeconds * 1193180;

// A minute of the show's kind of sound: tones of 37 to 7902 Hz, each a few ticks long, with
// silent gaps of the inaudible divisor between them; or one high tone throughout.
std::vector<SpeakerEvent> show_like_events(bool only_highest) {
  std::vector<SpeakerEvent> events{{0, SpeakerChange::connect, 0}};
  std::uint32_t state = 12345;
  std::int64_t cycle = kTickCycles;
  while (cycle < kEndCycle) {
    state = state * 1664525u + 1013904223u;
    const int hz = only_highest ? 7902 : 37 + static_cast<int>((state >> 8) % 7866);
    events.push_back(
        {cycle, SpeakerChange::load_divisor, static_cast<std::uint16_t>(1193180 / hz)});
    cycle += kTickCycles * (3 + (state >> 24) % 31);
    if (!only_highest) {
      events.push_back({cycle, SpeakerChange::load_divisor, 18});
      cycle += kTickCycles * 12;
    }
  }
  return events;
}

void render(benchmark::State& state, bool only_highest) {
  const auto events = show_like_events(only_highest);
  std::int64_t samples = 0;
  for (auto _ : state) {
    const auto pcm = quib::platform::render_tone(events, kEndCycle, kRate);
    benchmark::DoNotOptimize(pcm.data());
    samples += static_cast<std::int64_t>(pcm.size());
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

void BM_ShowLikeTones(benchmark::State& state) { render(state, false); }
void BM_HighestToneThroughout(benchmark::State& state) { render(state, true); }

}  // namespace

BENCHMARK(BM_ShowLikeTones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighestToneThroughout)->Unit(benchmark::kMillisecond);
