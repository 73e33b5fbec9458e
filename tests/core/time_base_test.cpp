#include "machine/time_base.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quib::machine {
namespace {

// The exact quotients, worked out in 128 bits, against which the split arithmetic is held.
__extension__ typedef __int128 Wide;

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

Wide exact_down(std::int64_t count, std::int64_t from_hz, std::int64_t to_hz) {
  return Wide{count} * to_hz / from_hz;  // towards 0, as C++ divides
}

Wide exact_up(std::int64_t count, std::int64_t from_hz, std::int64_t to_hz) {
  return (Wide{count} * to_hz + from_hz - 1) / from_hz;
}

// Counts around the units' edges, and the largest whose result still fits in 64 bits.
std::vector<std::int64_t> counts_for(std::int64_t from_hz, std::int64_t to_hz) {
  const Wide widest = Wide{kMost} * from_hz / to_hz;
  const std::int64_t largest = widest > kMost ? kMost : static_cast<std::int64_t>(widest);
  return {0,
          1,
          from_hz - 1,
          from_hz,
          from_hz + 1,
          3 * from_hz - 1,
          123456789,
          std::int64_t{1} << 40,
          largest - from_hz,
          largest};
}

constexpr std::int64_t kRatesHz[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 768000};
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

struct Units {
  std::int64_t from_hz;
  std::int64_t to_hz;
};

TEST(Rescale, IsExactFromZeroToTheLargestCountThatFits) {
  std::vector<Units> units = {
      {kTimerClockHz, kNanosPerSecond}, {kNanosPerSecond, kTimerClockHz}, {1000, 48000}};
  for (const std::int64_t rate : kRatesHz) {
    units.push_back({kTimerClockHz, rate});
    units.push_back({rate, kTimerClockHz});
  }
  for (const Units u : units) {
    for (const std::int64_t count : counts_for(u.from_hz, u.to_hz)) {
      const std::string where = std::to_string(count) + " of " + std::to_string(u.from_hz) +
                                " Hz in " + std::to_string(u.to_hz) + " Hz";
      EXPECT_EQ(Wide{rescale_down(count, u.from_hz, u.to_hz)},
                exact_down(count, u.from_hz, u.to_hz))
          << where;
      if (exact_up(count, u.from_hz, u.to_hz) <= kMost) {
        EXPECT_EQ(Wide{rescale_up(count, u.from_hz, u.to_hz)}, exact_up(count, u.from_hz, u.to_hz))
            << where;
      }
    }
  }
}

TEST(Rescale, NegativeCountsGoTowardsZeroAsThePlainQuotientDoes) {
  EXPECT_EQ(rescale_down(-1, kNanosPerSecond, kTimerClockHz), 0);
  EXPECT_EQ(rescale_down(-kNanosPerSecond - 1, kNanosPerSecond, kTimerClockHz), -kTimerClockHz);
  EXPECT_EQ(rescale_down(-2'500'000'000, kNanosPerSecond, kTimerClockHz),
            -2'500'000'000 * kTimerClockHz / kNanosPerSecond);
}

TEST(SamplesOfCycles, BoundTheCycleAndFindEachSampleAgain) {
  for (const std::int64_t rate : kRatesHz) {
    for (const std::int64_t cycle :
         {std::int64_t{0}, std::int64_t{1}, kTimerClockHz - 1, kTimerClockHz,
          std::int64_t{3600} * 24 * kTimerClockHz + 7, kMost}) {
      const std::int64_t in = sample_of_cycle(cycle, rate);
      const std::int64_t after = sample_at_or_after(cycle, rate);
      EXPECT_EQ(Wide{in}, exact_down(cycle, kTimerClockHz, rate)) << cycle << " at " << rate;
      EXPECT_TRUE(after == in || after == in + 1) << cycle << " at " << rate;
      // Sample `in` begins at or before the cycle's start; sample `after` at or after it.
      EXPECT_LE(Wide{in} * kTimerClockHz, Wide{cycle} * rate) << cycle << " at " << rate;
      EXPECT_GE(Wide{after} * kTimerClockHz, Wide{cycle} * rate) << cycle << " at " << rate;
    }
    // The cycle in which a sample begins is one whose first sample at or after is that one:
    // no sample is lost or found twice between the two counts.
    const std::int64_t last_sample = kMost / kTimerClockHz * rate;
    for (const std::int64_t sample : {std::int64_t{0}, std::int64_t{1}, rate - 1, rate, rate + 1,
                                      std::int64_t{1} << 40, last_sample}) {
      const std::int64_t cycle = cycle_of_sample(sample, rate);
      EXPECT_EQ(Wide{cycle}, exact_down(sample, rate, kTimerClockHz)) << sample << " at " << rate;
      EXPECT_EQ(sample_at_or_after(cycle, rate), sample) << sample << " at " << rate;
    }
  }
}

}  // namespace
}  // namespace quib::machine
