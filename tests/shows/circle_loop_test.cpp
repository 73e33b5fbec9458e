#include "show/vga/circle_loop.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace quib::show::vga {
namespace {

// Steps of up to this many passes keep them exactly; 3000 passes of ten tones of 3 player ticks
// are about 2.6 minutes, the longest a turn may sound.
constexpr std::int64_t kExactUpTo = 3000;

// The passes of the counted-loop rule itself, for steps that do end.
std::int64_t rule_passes(Single step) {
  Single k = 0;
  return counted_loop(k, 1, 30, step, [] {});
}

std::int64_t bounded_passes(Single step) {
  Single k = 0;
  std::int64_t body_runs = 0;
  const std::int64_t passes = circle_loop(k, step, [&] { ++body_runs; });
  EXPECT_EQ(passes, body_runs);
  return passes;
}

TEST(CircleLoop, KeepsThePassesOfTheRuleForOrdinarySteps) {
  struct Case {
    Single step;
    std::int64_t passes;
  };
  // 2.5 is the largest step a turn can take, 0.1 (as a single) a typical small one.
  const Case cases[] = {{2.5f, 12}, {1.0f, 30}, {0.1f, 290}, {2.4999998f, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(rule_passes(c.step), c.passes) << c.step;
    EXPECT_EQ(bounded_passes(c.step), c.passes) << c.step;
  }
}

TEST(CircleLoop, StepsAroundTheBoundKeepExactPassesUpTo3000AndStopThere) {
  // Find the smallest step whose rule gives at most 3000 passes (bisection on the bit patterns,
  // which order positive singles), then walk single by single through the steps around it:
  // every step of at most 3000 passes keeps them, the others stop at 3000.
  std::uint32_t many = std::bit_cast<std::uint32_t>(0.005f);  // about 5800 passes
  std::uint32_t few = std::bit_cast<std::uint32_t>(0.02f);    // about 1450 passes
  while (few - many > 1) {
    const std::uint32_t middle = many + (few - many) / 2;
    (rule_passes(std::bit_cast<Single>(middle)) > kExactUpTo ? many : few) = middle;
  }
  bool saw_exact_bound = false;
  bool saw_beyond = false;
  for (std::uint32_t bits = few - 200; bits < few + 200; ++bits) {
    const Single step = std::bit_cast<Single>(bits);
    const std::int64_t rule = rule_passes(step);
    saw_exact_bound |= rule == kExactUpTo;
    saw_beyond |= rule > kExactUpTo;
    EXPECT_EQ(bounded_passes(step), std::min(rule, kExactUpTo)) << step;
  }
  EXPECT_TRUE(saw_exact_bound);
  EXPECT_TRUE(saw_beyond);
}

TEST(CircleLoop, StepsThatWouldStallTheCounterEndAtTheBound) {
  // The smallest step a turn can take (random number 0), and a step lost below 30 but not at 1.
  for (const Single step : {0.0000001f, std::ldexp(1.0f, -21)}) {
    Single k = 0;
    EXPECT_EQ(circle_loop(k, step, [] {}), kExactUpTo) << step;
    EXPECT_LE(k, 30.0f);
  }
}

}  // namespace
}  // namespace quib::show::vga
