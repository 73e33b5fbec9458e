/*
 * Plays tunes and tones on a machine with a headless host, then compares the player's tick count,
 * queue and settings, the trace's entries and the host's speaker events with figures worked out by
 * hand. Time moves only when a test advances periods or when a call waits, so a tick count read
 * right after a call shows exactly how long that call waited. The player connects the speaker at
 * the current tick and loads its first entry one tick later, which is why a tune started at tick 0
 * has its first entry at 1. Tests and table cases start from a fresh machine, so none depends on
 * another.
 */
#include "machine/sound/player.h"

#include <string>

#include <gtest/gtest.h>

#include "machine/run_time_error.h"
#include "machine/time_base.h"
#include "sound_machine.h"

namespace quib::machine {
// Found by argument lookup, for comparing events in the expectations below.
bool operator==(const SpeakerEvent& a, const SpeakerEvent& b) {
  return a.cycle == b.cycle && a.change == b.change && a.divisor == b.divisor;
}

// googletest finds this operator through the event's namespace and prints the fields when an
// expectation fails, instead of raw bytes. The change appears as its number.
std::ostream& operator<<(std::ostream& out, const SpeakerEvent& e) {
  return out << "{" << e.cycle << ", " << static_cast<int>(e.change) << ", " << e.divisor << "}";
}
}  // namespace quib::machine

namespace quib::machine::sound {
namespace {

using machine::SpeakerChange;
using machine::SpeakerEvent;

constexpr const char* kThemeTune = "T180 o2 P2 P8 L8 GGG L2 E-P24 P8 L8 FFF L2 D";

// The foreground call returns once at most one note waits and the sounding entry is in its last
// tick. The entries before the third F fill ticks 1 to 1512, so it loads at 1513 and its 85th tick
// is 1597. Only D is then counted as waiting, although two kind 0 gaps are queued as well.
TEST(Player, ThemeTuneReturnsWhenTheThirdFHasOneTickLeft) {
  SoundMachine s;
  play_music(s.m, kThemeTune);
  EXPECT_EQ(s.m.sound.tick, 1597);  // 1596 ticks after the first entry began at tick 1
  EXPECT_EQ(s.host.now_cycles(), 1597 * kPlayerTickCycles);
  EXPECT_EQ(s.m.sound.player.notes_waiting, 1);
  EXPECT_EQ(s.m.sound.player.ticks_left, 1);

  // Goes from tick 1597 to 2097, past the stop at 2007, so that the trace holds the whole tune.
  advance_periods(s.m, 500);
  // [kind, ticks, divisor] of the 20 entries, each beginning where the one before ends.
  const std::vector<std::vector<int>> expected = {
      {1, 399, 18}, {1, 99, 18},   {1, 85, 3043}, {0, 12, 18},    {1, 85, 3043},
      {0, 12, 18},  {1, 85, 3043}, {0, 12, 18},   {1, 348, 3836}, {0, 49, 18},
      {1, 33, 18},  {1, 99, 18},   {1, 85, 3418}, {0, 12, 18},    {1, 85, 3418},
      {0, 12, 18},  {1, 85, 3418}, {0, 12, 18},   {1, 348, 4058}, {0, 49, 18}};
  const auto entries = s.entries();
  // Must be fatal: the loop indexes the expected table by the trace's length.
  ASSERT_EQ(entries.size(), expected.size());
  int tick = 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i][0], tick) << "entry " << i;
    EXPECT_EQ(std::vector<int>(entries[i].begin() + 1, entries[i].end()), expected[i]) << i;
    tick += expected[i][1];
  }
  EXPECT_EQ(tick, 2007);  // 2006 ticks in all
  const std::vector<std::pair<int, std::string>> starts_and_stops = {{0, "start"}, {2007, "stop"}};
  EXPECT_EQ(s.player_events(), starts_and_stops);
  EXPECT_FALSE(s.m.sound.player.running);
  EXPECT_EQ(s.host.events().back(), (machine::SpeakerEvent{2007 * kPlayerTickCycles,
                                                           machine::SpeakerChange::disconnect, 0}));
}

// The call waits on what is already queued, not on what it adds. With an empty queue and a stopped
// player it returns at tick 0.
TEST(Player, ATuneThatQueuesNothingStillWaitsUntilSettled) {
  SoundMachine s;
  play_music(s.m, ">>>");
  EXPECT_EQ(s.m.sound.tick, 0);
  play_music(s.m, "MB CDE");  // background: returns at once with all six entries queued
  EXPECT_EQ(s.m.sound.tick, 0);
  EXPECT_TRUE(s.m.sound.player.running);
  // C loads at 1 (262 + 37 ticks), D at 300; settled in D's last tick, with only E to come.
  play_music(s.m, "MF>>>");
  EXPECT_EQ(s.m.sound.tick, 300 + 261);
  EXPECT_EQ(s.m.sound.settings.octave, 6);
}

// A tone call returns when no more than one tone waits behind the one in its last tick. The third
// call therefore returns at tick 33 with two tones still to come, and the second loads at 34.
TEST(Player, ToneRunKeepsAtMostTwoTonesAhead) {
  SoundMachine s;
  play_tone(s.m, 440, 1.0f);
  EXPECT_EQ(s.m.sound.tick, 0);
  play_tone(s.m, 440, 1.0f);  // the first tone has not begun
  EXPECT_EQ(s.m.sound.tick, 0);
  play_tone(s.m, 440, 1.0f);  // waits for the first tone's last tick: loaded at 1, 33 ticks
  EXPECT_EQ(s.m.sound.tick, 33);
  const std::vector<std::vector<int>> expected = {{1, 1, 33, 2711}, {33 + 1, 1, 33, 2711}};
  advance_periods(s.m, 1);
  EXPECT_EQ(s.entries(), expected);
}

TEST(Player, TheThirtyNinthEntryWaitsForRoom) {
  SoundMachine s;
  for (int i = 0; i < 38; ++i) EXPECT_EQ(queue_tone(s.m, 1, 440, 2), QueueResult::accepted);
  EXPECT_EQ(queue_tone(s.m, 1, 440, 2), QueueResult::full);
  // Five bytes an entry: 38 entries take 190, and a 39th would need 195.
  EXPECT_EQ(s.m.sound.queue.bytes_in_use, 190);
  EXPECT_EQ(queue_tone(s.m, 1, 36, 2), QueueResult::full);  // full comes before the frequency

  SoundMachine music;
  // Legato leaves no gap entries, so each C is one entry of 300 ticks, and 39 letters make 39
  // entries.
  play_music(music.m, "MB ML L4 " + std::string(39, 'C'));
  // 38 queued at tick 0; the 39th meets the full queue, the player starts, tick 1 makes room.
  EXPECT_EQ(music.m.sound.tick, 1);
  EXPECT_EQ(music.m.sound.player.notes_waiting, 38);
  play_tone(music.m, 440, 1.0f);  // background: no settling wait, but no room until tick 301
  EXPECT_EQ(music.m.sound.tick, 301);
  // From tick 301 this reaches 12301. The last C ends at 1 + 39 * 300 = 11701 and the tone 33
  // ticks later, so everything has played.
  advance_periods(music.m, 40 * 300);
  const auto entries = music.entries();
  ASSERT_EQ(entries.size(), 40u);
  for (int i = 0; i < 39; ++i)  // whole entries also across the end of the ring
    EXPECT_EQ(entries[static_cast<std::size_t>(i)], (std::vector<int>{1 + 300 * i, 1, 300, 1139}));
  EXPECT_EQ(entries[39], (std::vector<int>{1 + 300 * 39, 1, 33, 2711}));
}

TEST(Player, ToneDurationsAndFrequencies) {
  struct Case {
    int frequency;
    float duration;
    int ticks;  // 0: nothing queued
    // The timer clock divided by the frequency with the fraction dropped: 1193180 / 440 gives
    // 2711. Frequency 0 is the exception and takes the inaudible divisor 18.
    int divisor;
  };
  // The uncapped cases fit 22 units per duration, cut to a whole number, then units + units / 2
  // ticks: 18.2 gives 400 units and 600 ticks, 0.1 gives 2 and 3, and 0.01 gives no unit, so
  // nothing is queued and the player stays stopped. The longest duration is held to 65535 ticks.
  const Case cases[] = {{440, 0.1f, 3, 2711},  {440, 1.0f, 33, 2711},       {440, 18.2f, 600, 2711},
                        {37, 1.0f, 33, 32248}, {32767, 1.0f, 33, 36},       {0, 1.0f, 33, 18},
                        {392, 0.01f, 0, 0},    {440, 65535.0f, 65535, 2711}};
  for (const Case& c : cases) {
    SoundMachine s;
    play_tone(s.m, c.frequency, c.duration);
    advance_periods(s.m, 1);
    const auto entries = s.entries();
    if (c.ticks == 0) {
      EXPECT_TRUE(entries.empty()) << c.duration;
      EXPECT_FALSE(s.m.sound.player.running);
    } else {
      EXPECT_EQ(entries, (std::vector<std::vector<int>>{{1, 1, c.ticks, c.divisor}}))
          << c.frequency << " Hz for " << c.duration;
    }
  }
}

TEST(Player, ToneErrors) {
  struct Case {
    int frequency;
    float duration;
    int error;
  };
  // The limits lie just outside the accepted cases above: 36 fails where 37 plays, and 65535.5
  // fails where 65535 plays. Negative zero is an error, while positive zero cuts the sound.
  const Case cases[] = {{440, -1.0f, 5}, {440, -0.0f, 5},    {36, 1.0f, 5},      {1, 1.0f, 5},
                        {-440, 1.0f, 5}, {440, 65535.5f, 5}, {440, 65536.0f, 5}, {440, 3e9f, 6}};
  for (const Case& c : cases) {
    SoundMachine s;
    try {
      play_tone(s.m, c.frequency, c.duration);
      // Without this a call that raises nothing would pass unnoticed, since the number is checked
      // only in the handler.
      ADD_FAILURE() << "no error for " << c.frequency << ", " << c.duration;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), c.error) << c.frequency << ", " << c.duration;
    }
    EXPECT_EQ(s.m.sound.queue.bytes_in_use, 0);
  }
}

TEST(Player, ZeroDurationCutsEverythingAtOnce) {
  SoundMachine s;
  play_tone(s.m, 440, 1.0f);
  play_tone(s.m, 440, 1.0f);
  play_tone(s.m, 440, 1.0f);
  ASSERT_EQ(s.m.sound.tick, 33);
  // At tick 33 the first tone is in its last tick and two more wait. The cut drops all three
  // without moving time, so the disconnect carries tick 33, not 34.
  play_tone(s.m, 1, 0.0f);  // the frequency plays no part, even out of range
  EXPECT_FALSE(s.m.sound.player.running);
  EXPECT_EQ(s.m.sound.queue.bytes_in_use, 0);
  EXPECT_EQ(s.m.sound.player.notes_waiting, 0);
  EXPECT_EQ(s.m.sound.player.ticks_left, 0);
  EXPECT_EQ(s.host.events().back(),
            (machine::SpeakerEvent{33 * kPlayerTickCycles, machine::SpeakerChange::disconnect, 0}));
  advance_periods(s.m, 100);
  EXPECT_EQ(s.entries().size(), 1u);  // only the first tone had begun; nothing more played
}

// The tone occupies ticks 1 to 33. Tick 34 finds no further entry and disconnects, so the player
// still runs after 33 periods.
TEST(Player, TheTickThatEndsTheLastEntryStopsThePlayer) {
  SoundMachine s;
  play_tone(s.m, 440, 1.0f);
  advance_periods(s.m, 33);
  EXPECT_TRUE(s.m.sound.player.running);
  advance_periods(s.m, 1);
  EXPECT_FALSE(s.m.sound.player.running);
  const std::vector<machine::SpeakerEvent> expected = {
      {0, machine::SpeakerChange::connect, 0},
      {1 * kPlayerTickCycles, machine::SpeakerChange::load_divisor, 2711},
      {34 * kPlayerTickCycles, machine::SpeakerChange::disconnect, 0}};
  EXPECT_EQ(s.host.events(), expected);
  // Starting or stopping in the state it is already in is no event.
  stop_player(s.m);
  start_player(s.m);
  start_player(s.m);
  const std::vector<std::pair<int, std::string>> changes = {
      {0, "start"}, {34, "stop"}, {34, "start"}};
  EXPECT_EQ(s.player_events(), changes);
}

// The clock ticks at player ticks 1, 33, 65 and so on, hence the count (tick + 31) / 32: tick 64
// gives 2 and tick 65 gives 3.
TEST(Player, TheClockRunsAtItsNormalRateWithOrWithoutMusic) {
  SoundMachine s;
  const std::pair<int, int> periods_to_clock_ticks[] = {{1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
  int done = 0;
  for (const auto& [periods, clock_ticks] : periods_to_clock_ticks) {
    advance_periods(s.m, periods - done);
    done = periods;
    EXPECT_EQ(s.m.sound.clock_ticks, clock_ticks) << periods;
  }
  play_tone(s.m, 440, 18.2f);  // 600 ticks of music from tick 65
  advance_periods(s.m, 600);
  EXPECT_EQ(s.m.sound.tick, 665);
  EXPECT_EQ(s.m.sound.clock_ticks, (665 + 31) / 32);
  // The tone's 600 ticks run from 66 to 665, so the first step crosses the stop at 666. The uneven
  // steps then check that the count does not depend on how time is divided.
  for (const int periods : {100003, 7, 25, 1}) {  // partly playing, then idle
    advance_periods(s.m, periods);
    EXPECT_EQ(s.m.sound.clock_ticks, (s.m.sound.tick + 31) / 32) << s.m.sound.tick;
  }
  EXPECT_EQ(s.host.now_cycles(), cycles_of_ticks(s.m.sound.tick));
}

TEST(Player, AWaitThatCanNeverEndChangesNothing) {
  SoundMachine s;
  // The error comes at the comma, after the three notes went into the queue but before the player
  // started.
  EXPECT_THROW(play_music(s.m, "CDE,"), RunTimeError);  // queued, never started
  EXPECT_FALSE(s.m.sound.player.running);
  EXPECT_EQ(s.m.sound.player.notes_waiting, 3);
  // Three notes wait and a stopped player takes none out, so waiting could not end. The call
  // throws before its O2 or > takes effect, and the octave keeps its value of 4.
  EXPECT_THROW(play_music(s.m, "O2 >"), WaitsForever);
  EXPECT_EQ(s.m.sound.settings.octave, 4);
  EXPECT_THROW(play_tone(s.m, 440, 1.0f), WaitsForever);
  EXPECT_EQ(s.m.sound.tick, 0);
  // Six entries of five bytes, a note and a gap for each of C, D and E. The refused tone added
  // nothing, and the C below brings the total to eight.
  EXPECT_EQ(s.m.sound.queue.bytes_in_use, 30);
  play_music(s.m, "C");  // queues and starts the player: the old entries play first
  EXPECT_TRUE(s.m.sound.player.running);
  advance_periods(s.m, 2000);
  EXPECT_EQ(s.entries().size(), 8u);
}

TEST(Player, TheBellWaitsForTheMusicToEnd) {
  SoundMachine s;
  play_tone(s.m, 440, 1.0f);
  bell(s.m);
  const std::int64_t start = 34 * kPlayerTickCycles;  // the tone's stop
  EXPECT_EQ(s.m.sound.tick, 34 + kBellPeriods);
  const auto& events = s.host.events();
  // The first three events belong to the tone: connect, load and the disconnect at tick 34. The
  // bell connects again in that same cycle, and its call returns only when its own disconnect is
  // done.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[3], (machine::SpeakerEvent{start, machine::SpeakerChange::connect, 0}));
  EXPECT_EQ(events[4],
            (machine::SpeakerEvent{start, machine::SpeakerChange::load_divisor, kBellDivisor}));
  EXPECT_EQ(events[5], (machine::SpeakerEvent{start + cycles_of_ticks(kBellPeriods),
                                              machine::SpeakerChange::disconnect, 0}));
  EXPECT_EQ(s.host.now_cycles(), events[5].cycle);
}

TEST(Player, StartUpSetsTheSettingsAndRegistersTheStopFirst) {
  SoundMachine s;
  const MusicSettings& settings = s.m.sound.settings;
  EXPECT_EQ(settings.tempo, 120);
  EXPECT_EQ(settings.default_length, 4);
  EXPECT_EQ(settings.octave, 4);
  EXPECT_EQ(settings.articulation, Articulation::normal);
  EXPECT_EQ(settings.play_mode, PlayMode::foreground);
  ASSERT_FALSE(s.m.exit_steps.empty());
  play_tone(s.m, 440, 18.2f);
  play_tone(s.m, 440, 18.2f);
  // Runs the front step alone, while both tones are still queued at tick 0, so the checks below
  // show that this step by itself stops the player and empties the queue.
  s.m.exit_steps.front()();
  EXPECT_FALSE(s.m.sound.player.running);
  EXPECT_EQ(s.m.sound.queue.bytes_in_use, 0);
  EXPECT_EQ(s.host.events().back().change, machine::SpeakerChange::disconnect);
}

}  // namespace
}  // namespace quib::machine::sound
