#include "platform/tone_output.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include "machine/time_base.h"
#include "platform/band_limited_step.h"

namespace quib::platform {

namespace {

using machine::kTimerClockHz;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// Samples made final per round, so the pending ring stays small however far time jumps.
constexpr std::int64_t kBlockSamples = 1024;
constexpr std::int64_t kRingSamples = 2048;  // a power of two above block + both step wings
constexpr double kDcCornerHz = 5.0;          // below the lowest tone, 37 Hz
// A full swing of the speaker (level 0 to 1) spans twice -12 dBFS, which leaves room for the
// band-limited overshoot and for the swing that the DC blocker lets through at a start.
constexpr double kPeak = 0.25118864315095801;  // 10^(-12/20)
constexpr double kSwingToSample = 2.0 * kPeak * 32767.0;

enum class Wave : std::uint8_t {
  steady_high,  // channel 2 set to square-wave mode, no count yet (or stopped): output high
  square,       // counting: high for (d + 1) / 2 cycles, low for d / 2
  mean,         // a tone at or above half the sample rate, heard as its mean level
};

}  // namespace

struct ToneOutput::State {
  explicit State(int rate) : sample_rate_hz(rate) {
    dc_pole = std::exp(-2.0 * std::numbers::pi * kDcCornerHz / rate);
    residual.assign(kRingSamples, 0.0f);
    steps.assign(kRingSamples, 0.0);
  }

  const int sample_rate_hz;
  const BandLimitedStep& table = BandLimitedStep::instance();

  std::deque<machine::SpeakerEvent> events;  // added, not applied yet
  std::int64_t last_event_cycle = 0;

  // The speaker and timer channel 2.
  bool connected = false;
  Wave wave = Wave::steady_high;
  bool output_high = true;
  std::int64_t high_cycles = 0;
  std::int64_t low_cycles = 0;
  double mean_level = 0.0;
  std::int64_t next_edge_cycle = kNever;
  double level = 0.0;              // the speaker level after every change applied so far
  std::int64_t applied_until = 0;  // every change before this cycle has been applied

  // Samples still open: the step residuals that edges add around themselves, and the ideal
  // level changes, both indexed by absolute sample number modulo the ring.
  std::vector<float> residual;  // single precision is far below the 16-bit output's step
  std::vector<double> steps;
  std::int64_t next_sample = 0;
  double ideal_level = 0.0;

  double dc_pole = 0.0;
  double dc_input = 0.0;
  double dc_output = 0.0;

  static std::size_t slot(std::int64_t sample) {
    return static_cast<std::size_t>(sample & (kRingSamples - 1));
  }

  double current_level() const {
    if (!connected) return 0.0;
    switch (wave) {
      case Wave::steady_high: return 1.0;
      case Wave::mean: return mean_level;
      case Wave::square: return output_high ? 1.0 : 0.0;
    }
    return 0.0;
  }

  // A band-limited step of `delta` at `cycle`: the ideal step from the first sample at or after
  // it, and the residual on the samples around it at its exact fractional position.
  void add_step(std::int64_t cycle, double delta) {
    const std::int64_t first = machine::sample_at_or_after(cycle, sample_rate_hz);
    // How far the edge lies before that sample, in cycles times the rate: taken from the
    // cycles past the last whole second, whose product with the rate cannot overflow.
    const std::int64_t in_second = cycle % kTimerClockHz * sample_rate_hz;
    const std::int64_t gap =
        (in_second + kTimerClockHz - 1) / kTimerClockHz * kTimerClockHz - in_second;
    const double before_first = static_cast<double>(gap) / static_cast<double>(kTimerClockHz);
    const double position = before_first * BandLimitedStep::kPhases;
    const int phase = std::min(static_cast<int>(position), BandLimitedStep::kPhases - 1);
    const double weight = position - phase;
    const float* near = table.row(phase);
    const float* far = table.row(phase + 1);
    const auto a = static_cast<float>(delta * (1.0 - weight));
    const auto b = static_cast<float>(delta * weight);
    const std::int64_t start = first - BandLimitedStep::kHalfWidth;
    // An edge in the first kHalfWidth samples reaches back before sample 0; those taps have
    // no sample, and in the ring they would land on samples a ring's length later.
    const int first_tap = static_cast<int>(std::max<std::int64_t>(0, -start));
    assert(start + first_tap >= next_sample);
    const std::size_t begin = slot(start);
    if (first_tap == 0 && begin + BandLimitedStep::kTaps <= residual.size()) {
      float* out = residual.data() + begin;  // one straight run, as it nearly always is
      for (int j = 0; j < BandLimitedStep::kTaps; ++j) out[j] += a * near[j] + b * far[j];
    } else {
      for (int j = first_tap; j < BandLimitedStep::kTaps; ++j)
        residual[slot(start + j)] += a * near[j] + b * far[j];
    }
    steps[slot(first)] += delta;
  }

  void settle_level(std::int64_t cycle) {
    const double now = current_level();
    if (now != level) {
      add_step(cycle, now - level);
      level = now;
    }
  }

  void apply_event(const machine::SpeakerEvent& event) {
    switch (event.change) {
      case machine::SpeakerChange::connect:
        // The player sets channel 2 to square-wave mode as it connects: output high, no count.
        connected = true;
        wave = Wave::steady_high;
        next_edge_cycle = kNever;
        break;
      case machine::SpeakerChange::disconnect:
        connected = false;
        wave = Wave::steady_high;
        next_edge_cycle = kNever;
        break;
      case machine::SpeakerChange::load_divisor: {
        const std::int64_t divisor = event.divisor == 0 ? 65536 : event.divisor;
        high_cycles = (divisor + 1) / 2;  // an odd count stays high one cycle longer
        low_cycles = divisor / 2;
        output_high = true;
        // At or above half the sample rate no edge can be placed: the mean level stands in.
        if (divisor < 2 || kTimerClockHz * 2 >= divisor * sample_rate_hz) {
          wave = Wave::mean;
          mean_level = static_cast<double>(high_cycles) / static_cast<double>(divisor);
          next_edge_cycle = kNever;
        } else {
          wave = Wave::square;
          next_edge_cycle = event.cycle + high_cycles;
        }
        break;
      }
    }
    settle_level(event.cycle);
  }

  // Applies every change (events and the wave's own edges) before `cycle`, in time order; an
  // edge of the wave at the same cycle as an event comes first, and the event then decides.
  void apply_until(std::int64_t cycle) {
    for (;;) {
      const std::int64_t event_cycle = events.empty() ? kNever : events.front().cycle;
      const std::int64_t next = std::min(event_cycle, next_edge_cycle);
      if (next >= cycle) break;
      if (next_edge_cycle <= event_cycle) {
        output_high = !output_high;
        next_edge_cycle += output_high ? high_cycles : low_cycles;
        settle_level(next);
      } else {
        apply_event(events.front());
        events.pop_front();
      }
    }
    applied_until = std::max(applied_until, cycle);
  }

  void emit_until(std::int64_t end_sample, std::vector<std::int16_t>& out) {
    if (end_sample <= next_sample) return;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(end_sample - next_sample));
    std::int16_t* to = out.data() + start;
    for (; next_sample < end_sample; ++next_sample) {
      const std::size_t i = slot(next_sample);
      ideal_level += steps[i];
      const double x = ideal_level + residual[i];
      steps[i] = 0.0;
      residual[i] = 0.0f;
      // One-pole DC blocker: the speaker's level sits at 0, 1 or its mean, never around 0.
      dc_output = x - dc_input + dc_pole * dc_output;
      dc_input = x;
      const double value = std::clamp(std::round(dc_output * kSwingToSample), -32768.0, 32767.0);
      *to++ = static_cast<std::int16_t>(value);
    }
  }

  // Moves on to `cycle`, making final every sample up to `sample_limit` that no later change
  // can reach, a block at a time; with a sink, each block is handed on as it is made.
  void advance(std::int64_t cycle, std::int64_t sample_limit, std::vector<std::int16_t>& out,
               const SampleSink* sink = nullptr) {
    for (;;) {
      const std::int64_t target =
          std::min(cycle, machine::cycle_of_sample(next_sample + kBlockSamples, sample_rate_hz));
      apply_until(target);
      // A change at `target` or later reaches back kHalfWidth samples from its first sample.
      const std::int64_t final_end =
          machine::sample_at_or_after(target, sample_rate_hz) - BandLimitedStep::kHalfWidth;
      emit_until(std::min(final_end, sample_limit), out);
      if (sink != nullptr && !out.empty()) {
        (*sink)(out);
        out.clear();
      }
      if (target >= cycle || next_sample >= sample_limit) return;
    }
  }

  // No change is to come: the last samples, up to the sample of `end_cycle`, take in the
  // wave's edges just after them.
  void finish(std::int64_t end_cycle, std::vector<std::int16_t>& out, const SampleSink* sink) {
    const std::int64_t end_sample = machine::sample_of_cycle(end_cycle, sample_rate_hz);
    const std::int64_t lookahead =
        machine::cycle_of_sample(end_sample + BandLimitedStep::kHalfWidth, sample_rate_hz) + 1;
    advance(std::max(lookahead, applied_until), end_sample, out, sink);
  }

  std::vector<std::int16_t> block;  // what a sink is handed
};

ToneOutput::ToneOutput(int sample_rate_hz) : state_(std::make_unique<State>(sample_rate_hz)) {}
ToneOutput::~ToneOutput() = default;

int ToneOutput::sample_rate_hz() const { return state_->sample_rate_hz; }

void ToneOutput::add(const machine::SpeakerEvent& event) {
  assert(event.cycle >= state_->last_event_cycle && event.cycle >= state_->applied_until);
  machine::SpeakerEvent kept = event;
  kept.cycle = std::max({event.cycle, state_->last_event_cycle, state_->applied_until});
  state_->last_event_cycle = kept.cycle;
  state_->events.push_back(kept);
}

void ToneOutput::render_until(std::int64_t cycle, std::vector<std::int16_t>& out) {
  state_->advance(cycle, std::numeric_limits<std::int64_t>::max(), out);
}

void ToneOutput::finish(std::int64_t end_cycle, std::vector<std::int16_t>& out) {
  state_->finish(end_cycle, out, nullptr);
}

void ToneOutput::render_until(std::int64_t cycle, const SampleSink& sink) {
  state_->advance(cycle, std::numeric_limits<std::int64_t>::max(), state_->block, &sink);
}

void ToneOutput::finish(std::int64_t end_cycle, const SampleSink& sink) {
  state_->finish(end_cycle, state_->block, &sink);
}

std::int64_t ToneOutput::samples_rendered() const { return state_->next_sample; }

std::vector<std::int16_t> render_tone(std::span<const machine::SpeakerEvent> events,
                                      std::int64_t end_cycle, int sample_rate_hz) {
  ToneOutput output(sample_rate_hz);
  for (const machine::SpeakerEvent& event : events) output.add(event);
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(machine::sample_of_cycle(end_cycle, sample_rate_hz)));
  output.finish(end_cycle, samples);
  return samples;
}

}  // namespace quib::platform
