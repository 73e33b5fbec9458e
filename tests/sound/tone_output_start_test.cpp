#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tone_output.h"

namespace quib::platform {
namespace {

// An edge at the very start of a stream has a wing that reaches before sample 0. After the
// edge the speaker stands still, so the output must be the DC blocker's smooth decay; taps of
// that wing kept in the ring would come out a ring's length later as a click.
TEST(ToneOutputStart, AnEdgeAtSampleZeroLeavesNothingBehindInTheRing) {
  const std::vector<machine::SpeakerEvent> events = {{0, machine::SpeakerChange::connect, 0}};
  for (const int rate_hz : {48000, 44100}) {
    const std::vector<std::int16_t> samples = render_tone(events, 1193180 / 8, rate_hz);
    ASSERT_GT(samples.size(), 5000u);
    for (std::size_t i = 40; i + 1 < samples.size(); ++i) {
      const int bend = samples[i + 1] - 2 * samples[i] + samples[i - 1];
      ASSERT_LE(std::abs(bend), 1) << "at sample " << i << " of " << rate_hz << " Hz";
    }
  }
}

}  // namespace
}  // namespace quib::platform
