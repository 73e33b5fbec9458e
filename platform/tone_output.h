#pragma once
// The tone output: the speaker's timestamped events turned into PCM at any sample rate. The
// speaker level is 1 while timer channel 2's output is high and the speaker is connected, 0
// otherwise; each edge is placed at its exact fractional sample position as a band-limited
// step; tones at or above half the sample rate sound as their mean level; a DC blocker follows.
// Sample positions come from absolute cycle counts, so nothing drifts over any length.
//
// Both back ends use it the same way: events in time order, then `render_until` whenever time
// has moved on (every event before that moment is known by then), then `finish` at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "machine/host.h"

namespace quib::platform {

class ToneOutput {
 public:
  explicit ToneOutput(int sample_rate_hz);
  ~ToneOutput();
  ToneOutput(const ToneOutput&) = delete;
  ToneOutput& operator=(const ToneOutput&) = delete;

  int sample_rate_hz() const;

  // Events must come in time order and never before a moment already rendered to.
  void add(const machine::SpeakerEvent& event);
  // Appends to `out` every sample that is final once all events before `cycle` are known.
  void render_until(std::int64_t cycle, std::vector<std::int16_t>& out);
  // Appends the remaining samples up to the sample of `end_cycle`.
  void finish(std::int64_t end_cycle, std::vector<std::int16_t>& out);

  // The same, handing the samples on a block at a time as they are made, so that a long
  // silence never waits in memory whole.
  using SampleSink = std::function<void(std::span<const std::int16_t> samples)>;
  void render_until(std::int64_t cycle, const SampleSink& sink);
  void finish(std::int64_t end_cycle, const SampleSink& sink);

  std::int64_t samples_rendered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole sound of a run at once: the samples from cycle 0 to `end_cycle`.
std::vector<std::int16_t> render_tone(std::span<const machine::SpeakerEvent> events,
                                      std::int64_t end_cycle, int sample_rate_hz);

}  // namespace quib::platform
