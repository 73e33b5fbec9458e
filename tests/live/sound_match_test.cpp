// The live tests' matcher of a recording against the headless sound: gaps of silence are
// counted, skips pass only where allowed, and a lost or doubled buffer never passes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live_run.h"

namespace quib::test {
namespace {

// Changing, never silent sound: no stretch of it repeats another, as a steady tone would.
std::vector<std::int16_t> headless_sound(std::size_t samples) {
  std::vector<std::int16_t> sound(samples);
  std::uint32_t state = 12345;
  for (auto& sample : sound) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<std::int16_t>(1 + (state >> 16) % 30000);
  }
  return sound;
}

struct MatchCase {
  std::string name;
  std::vector<std::int16_t> heard;
  SkipAllowance allowance;
  bool all_matched;
  std::size_t gaps;
  std::vector<std::size_t> skips;
};

class RecordingMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RecordingMatch, CountsGapsAndSkipsOnlyWhereAllowed) {
  const auto& c = GetParam();
  const auto match = match_with_gaps(c.heard, headless_sound(20000), c.allowance);
  EXPECT_EQ(match.matched == match.expected, c.all_matched)
      << match.matched << " of " << match.expected;
  EXPECT_EQ(match.gaps, c.gaps);
  EXPECT_EQ(match.skips_samples, c.skips);
}

// The headless sound with `cut` samples from `at` left out (or, for a negative cut, the
// samples before `at` played again), after `silence` samples of silence at `at`.
std::vector<std::int16_t> heard(std::size_t at, long cut, std::size_t silence = 0) {
  const auto sound = headless_sound(20000);
  std::vector<std::int16_t> out(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), silence, 0);
  out.insert(out.end(), sound.begin() + static_cast<std::ptrdiff_t>(at) + cut, sound.end());
  return out;
}

const SkipAllowance kTwoUnderABuffer{2, 512, 1024};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingMatch,
    ::testing::Values(
        MatchCase{"Whole", heard(0, 0), {}, true, 0, {}},
        MatchCase{"GapOfSilence", heard(5000, 0, 421), {}, true, 1, {}},
        MatchCase{"SkipNotAllowed", heard(5000, 8, 421), {}, false, 1, {}},
        MatchCase{"SkipAfterSilence", heard(5000, 8, 421), kTwoUnderABuffer, true, 1, {8}},
        MatchCase{"SkipWithoutSilence", heard(5000, 160), kTwoUnderABuffer, true, 0, {160}},
        MatchCase{"BufferLost", heard(5000, 512), kTwoUnderABuffer, false, 0, {}},
        MatchCase{"BufferPlayedTwice", heard(5000, -512), kTwoUnderABuffer, false, 0, {}},
        MatchCase{"FewSamplesPlayedTwice", heard(5000, -8), kTwoUnderABuffer, false, 0, {}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(RecordingMatch, NoMoreSkipsThanAllowed) {
  auto recording = heard(5000, 10);
  const auto sound = headless_sound(20000);
  // A second and a third skip later on.
  recording.erase(recording.begin() + 9000, recording.begin() + 9012);
  recording.erase(recording.begin() + 14000, recording.begin() + 14058);
  const auto two = match_with_gaps(recording, sound, kTwoUnderABuffer);
  EXPECT_EQ(two.skips_samples, (std::vector<std::size_t>{10, 12}));
  EXPECT_LT(two.matched, two.expected);
  SkipAllowance three = kTwoUnderABuffer;
  three.skips = 3;
  const auto all = match_with_gaps(recording, sound, three);
  EXPECT_EQ(all.skips_samples, (std::vector<std::size_t>{10, 12, 58}));
  EXPECT_EQ(all.matched, all.expected);
  EXPECT_TRUE(all.silent_after);
}

}  // namespace
}  // namespace quib::test
