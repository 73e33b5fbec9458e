/*
 * Pins the random source and the clock to exact values, with seeds and several results compared
 * bit for bit so that a change in the last place fails. The random tests step a RandomSource and
 * compare its seed after each kind of call. The clock test moves a SoundMachine forward by timer
 * periods and reads the time of day back.
 */
#include "machine/sound/chance.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "machine/sound/player.h"
#include "sound_machine.h"

namespace quib::machine::sound {
namespace {

TEST(RandomSource, FirstTwelveDrawsFromTheStartState) {
  // Each pair is the seed after the draw and the bits of the returned float, which is seed / 2^24:
  // B49EC3h gives about 0.70555, stored as 3F349EC3h.
  const std::pair<std::uint32_t, std::uint32_t> draws[] = {
      {0xB49EC3, 0x3F349EC3}, {0x888E7A, 0x3F088E7A}, {0x945B55, 0x3F145B55},
      {0x4A20C4, 0x3E944188}, {0x4D4C77, 0x3E9A98EE}, {0xC6555E, 0x3F46555E},
      {0x0396A9, 0x3C65AA40}, {0xC2BEC8, 0x3F42BEC8}, {0xD0826B, 0x3F50826B},
      {0xB58382, 0x3F358382}, {0x0B9C3D, 0x3D39C3D0}, {0x69FE0C, 0x3ED3FC18}};
  const int colours[] = {106, 80, 87, 43, 45, 116, 2, 114, 122, 106, 7, 62};
  RandomSource source;
  EXPECT_EQ(source.seed, 327680u);
  for (int i = 0; i < 12; ++i) {
    const float value = random_next(source);
    EXPECT_EQ(source.seed, draws[i].first) << "draw " << i + 1;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), draws[i].second) << "draw " << i + 1;
    EXPECT_EQ(std::nearbyint(value * 150.0L), colours[i]) << "draw " << i + 1;
  }
}

TEST(RandomSource, RandomWithDependsOnTheArgumentsBits) {
  RandomSource source;
  EXPECT_EQ(random_with(source, 0.0f), 0.01953125f);  // the start value, no step
  EXPECT_EQ(source.seed, 327680u);

  RandomSource next;
  const float first = random_next(next);
  EXPECT_EQ(random_with(source, 100.0f), first);  // positive: exactly random_next
  EXPECT_EQ(source.seed, next.seed);
  EXPECT_EQ(random_with(source, 0.0f), first);  // the last value again
  EXPECT_EQ(source.seed, next.seed);

  for (int i = 0; i < 2; ++i) {  // negative: the same restart every time
    EXPECT_EQ(random_with(source, -1.0f), 0.2240070104598999f);
    EXPECT_EQ(source.seed, 0x395886u);
  }
  random_with(source, -0.0f);  // -0 is negative: seed from its bytes (0, 0, 0, 80h), then a step
  RandomSource from_bytes{0x80};
  // The comma steps from_bytes first and then yields its new seed.
  EXPECT_EQ(source.seed, (random_next(from_bytes), from_bytes.seed));
}

TEST(RandomSource, ReseedReplacesTheUpperSixteenBitsOnly) {
  RandomSource source{0x1234AB};
  reseed_random(source, 43200.5);  // 40E5181000000000h: 1810h XOR 40E5h = 58F5h
  EXPECT_EQ(source.seed, 0x58F5ABu);
  // The old upper bits are replaced and not mixed in, so the same value gives the same seed again.
  reseed_random(source, 43200.5);
  EXPECT_EQ(source.seed, 0x58F5ABu);
  // Only the upper half of the double counts.
  const double close = std::bit_cast<double>(std::bit_cast<std::uint64_t>(43200.5) | 0xFFFFFFFFu);
  reseed_random(source, close);
  EXPECT_EQ(source.seed, 0x58F5ABu);
}

TEST(Clock, SecondsSinceMidnightFromTheStartTimeAndTheClockTicks) {
  SoundMachine noon(machine::TimeOfDay{4320050});  // 12:00:00.50
  const float at_start = clock_seconds(noon.m);
  EXPECT_EQ(at_start, 43200.5f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(at_start), 0x4728C080u);
  // 19 clock ticks of 65536 / 1193180 s are 1.0436 s: 104 whole hundredths.
  advance_periods(noon.m, 18 * 32 + 1);
  // A tick falls on the first period and then on every 32nd after it, so 577 periods give 1 + 18.
  EXPECT_EQ(noon.m.sound.clock_ticks, 19);
  EXPECT_EQ(clock_seconds(noon.m), 43201.54f);

  SoundMachine late(machine::TimeOfDay{8639999});  // 23:59:59.99, then 5.49 hundredths
  advance_periods(late.m, 1);
  // 8639999 + 5 whole hundredths is 8640004, which passes the day's 8640000 and wraps to 4.
  EXPECT_EQ(clock_seconds(late.m), 0.04f);
}

}  // namespace
}  // namespace quib::machine::sound
