/*
 * Pins down the conversions to 16-bit integers, longs, words and singles, and the counted loop, at
 * the values where a small change in rounding would show. Conversions are tried just inside and
 * just outside their ranges, where a failure must arrive as a RunTimeError carrying number, text
 * and place. The loop cases compare both the number of passes and the counter left behind, since
 * single precision steps affect each.
 */
#include "machine/numeric.h"

#include <limits>

#include <gtest/gtest.h>

#include "machine/run_time_error.h"
#include "show/common/counted_loop.h"

namespace quib::machine {
namespace {

struct Rounding {
  long double value;
  int expected;
};

TEST(RoundToInteger, RoundsToNearestWithTiesToEven) {
  const Rounding cases[] = {{0.5L, 0},           {1.5L, 2},        {2.5L, 2},   {3.5L, 4},
                            {-0.5L, 0},          {-2.5L, -2},      {30.5L, 30}, {32767.4L, 32767},
                            {-32768.4L, -32768}, {0.49999997L, 0}, {-1.5L, -2}};
  for (const auto& c : cases) EXPECT_EQ(round_to_integer(c.value), c.expected) << c.value;
}

TEST(RoundToInteger, OutOfRangeIsOverflow) {
  // The range is checked after rounding: 32767.5 ties to the even 32768, one too many, while
  // 32767.4 above still fits.
  for (const long double v :
       {32767.5L, -32768.6L, 1e10L, std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN()}) {
    try {
      round_to_integer(v);
      ADD_FAILURE() << "no error for " << v;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), error::kOverflow);
      EXPECT_STREQ(e.what(), "Overflow");
    }
  }
}

TEST(RoundToLongAndWord, RangesAndTwosComplement) {
  EXPECT_EQ(round_to_long(2147483647.4L), 2147483647);
  EXPECT_EQ(round_to_long(-2147483648.0L), -2147483647 - 1);
  EXPECT_THROW(round_to_long(2147483647.5L), RunTimeError);
  EXPECT_EQ(round_to_word(11.0L), 11);
  EXPECT_EQ(round_to_word(65535.0L), 65535);
  // Words take -32768 to 65535, negatives wrapping by 65536, so -1 gives 65535.
  EXPECT_EQ(round_to_word(-1.0L), 0xFFFF);
  EXPECT_EQ(round_to_word(-32768.0L), 0x8000);
  EXPECT_THROW(round_to_word(65535.5L), RunTimeError);
  EXPECT_THROW(round_to_word(-32769.0L), RunTimeError);
}

TEST(ConversionError, CarriesTheCallersLine) {
  // The offset must name the line of the call, so the call has to stay exactly two lines below
  // this one.
  const unsigned line = __LINE__ + 2;
  try {
    round_to_integer(1e6L);
    FAIL();
  } catch (const RunTimeError& e) {
    ASSERT_TRUE(e.where().has_value());
    EXPECT_EQ(e.where()->offset, line);
  }
}

TEST(Singles, ConstantsHeldAsTheNearestSingle) {
  EXPECT_EQ(static_cast<double>(single(0.1L)), 0.100000001490116119384765625);
  EXPECT_EQ(static_cast<double>(single(0.2L)), 0.20000000298023223876953125);
  EXPECT_EQ(static_cast<double>(single(-0.6L)), -0.60000002384185791015625);
  EXPECT_EQ(static_cast<double>(single(4.2L)), 4.19999980926513671875);
}

struct Loop {
  float from, to, step;
  std::int64_t passes;
  // The counter after the loop; 0 means it is not compared.
  float left_over;
};

TEST(CountedLoop, PassesAndLeftOverValue) {
  const Loop cases[] = {
      {1, 12, 1, 12, 13}, {0, 255, 1, 256, 256}, {1, 10, 1, 10, 11},    {5, 4, 1, 0, 5},
      {5, 4, 0, 0, 5},    {1, 30, 2.5f, 12, 31}, {1, 30, 0.1f, 290, 0}, {4, 4, 1, 1, 5},
  };
  for (const auto& c : cases) {
    // A start no case uses, so 5 to 4, with no pass, shows that the counter is still set to 5.
    float k = -99;
    const auto passes = quib::show::counted_loop(k, c.from, c.to, c.step, [] {});
    EXPECT_EQ(passes, c.passes) << c.from << " to " << c.to << " step " << c.step;
    if (c.left_over != 0) {
      EXPECT_EQ(k, c.left_over) << c.from << " to " << c.to;
    }
  }
}

TEST(CountedLoop, SweepOfTheProbeRunsExactly939Passes) {
  float k = 0;
  float last = 0;
  const auto passes = quib::show::counted_loop(k, 600, 37, -0.6f, [&] { last = k; });
  // 563 / 0.6 is 938.3, hence 939 passes; the rounding of each step moves the last value off 37.2.
  EXPECT_EQ(passes, 939);
  EXPECT_EQ(static_cast<double>(last), 37.19989013671875);
  EXPECT_EQ(static_cast<double>(k), 36.59989166259765625);
}

TEST(CountedLoop, StepIsReadAfreshAtEveryPass) {
  float k = 0;
  float step = 1;
  const auto passes = quib::show::counted_loop(k, 1, 10, step, [&] { step = 4; });
  EXPECT_EQ(passes, 3);  // 1, 5, 9
  EXPECT_EQ(k, 13);
}

TEST(CountedLoop, EndValueIsCopiedWhenTheLoopIsEntered) {
  float k = 0;
  float end = 3;
  const auto passes = quib::show::counted_loop(k, 1, end, 1, [&] { end = 100; });
  // Raising the end to 100 inside the first pass adds no passes.
  EXPECT_EQ(passes, 3);
}

}  // namespace
}  // namespace quib::machine
