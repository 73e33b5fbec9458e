// The page's sound lead: how far ahead of the playhead the sound is made, as the simulation's
// wake-ups find the sound (on time or late, short or not).
#include "platform/web/sound_lead.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quib::platform {

std::ostream& operator<<(std::ostream& out, LeadChange change) {
  switch (change) {
    case LeadChange::none: return out << "none";
    case LeadChange::grew: return out << "grew";
    case LeadChange::shortfall: return out << "shortfall";
    case LeadChange::shrank: return out << "shrank";
  }
  return out;
}

namespace {

constexpr int kRateHz = 48000;

std::int64_t samples_of_ms(int ms) { return std::int64_t{ms} * kRateHz / 1000; }

// `times` wake-ups in a row, each `played_ms` of sound after the one before (and as long by
// the page's clock, unless `clock_ms` says otherwise), the playhead `late_ms` past the moment
// the simulation asked to wake at; the first of them finds `new_shortfalls` more short quanta.
struct Wakes {
  int times = 1;
  int played_ms = 85;
  int late_ms = 40;
  int new_shortfalls = 0;
  int clock_ms = -1;
};

struct LeadCase {
  std::string name;
  std::vector<Wakes> wakes;
  std::vector<LeadChange> told;  // every change but none, in order
  std::vector<int> leads_ms;     // the lead after each of them
};

class SoundLeadCases : public ::testing::TestWithParam<LeadCase> {};

TEST_P(SoundLeadCases, ChangesAsTheWakeUpsFindTheSound) {
  SoundLead lead;
  lead.begin_run(kRateHz);
  std::int64_t playhead = 0;
  std::int64_t shortfalls = 0;
  double now_ms = 0.0;
  std::vector<LeadChange> told;
  std::vector<int> leads_ms;
  for (const Wakes& w : GetParam().wakes) {
    for (int i = 0; i < w.times; ++i) {
      playhead += samples_of_ms(w.played_ms);
      now_ms += w.clock_ms < 0 ? w.played_ms : w.clock_ms;
      if (i == 0) shortfalls += w.new_shortfalls;
      const std::int64_t ahead = lead.lead_samples() - samples_of_ms(w.late_ms);
      const LeadChange change = lead.woke(shortfalls, playhead, ahead, now_ms);
      if (change == LeadChange::none) continue;
      told.push_back(change);
      leads_ms.push_back(lead.lead_ms());
    }
  }
  EXPECT_EQ(told, GetParam().told);
  EXPECT_EQ(leads_ms, GetParam().leads_ms);
}

using C = LeadChange;
// About 85 ms between wake-ups, as the worklet tells the playhead every 4096 samples; on a
// quiet machine the playhead is up to that much past the moment asked for.
const Wakes kShort{1, 85, 300, 3};          // a wake-up 300 ms late that found it short
const Wakes kSecondOnTime{13, 85, 85, 0};   // 1.1 s of wake-ups as late as they get quietly
const Wakes kMinuteOnTime{706, 85, 85, 0};  // a minute of them
const Wakes kSixMinutesOnTime{4300, 85, 85, 0};
INSTANTIATE_TEST_SUITE_P(
    Table, SoundLeadCases,
    ::testing::Values(
        LeadCase{"OnTimeItStaysAtTheFirstLead", {kMinuteOnTime}, {}, {}},
        // The shortfalls found in the second after one are the same shortfall.
        LeadCase{"AShortfallDoublesTheLeadOnce",
                 {kSecondOnTime, kShort, {10, 85, 40, 2}, {1, 85, 500, 1}, kSecondOnTime},
                 {C::grew},
                 {400}},
        // The main thread held for 1.5 s: the worklet's reports of it, queued meanwhile,
        // come one after the other once it runs again.
        LeadCase{"AHoldFoundShortAtSeveralWakeUpsIsOneShortfall",
                 {kSecondOnTime,
                  {1, 1500, 1500, 60, 1500},
                  {1, 300, 300, 5, 2},
                  {1, 200, 100, 3, 2},
                  {1, 85, 40, 1, 80},
                  kSecondOnTime},
                 {C::grew},
                 {400}},
        LeadCase{"ShortfallsASecondApartGrowItToTheMostThenAreToldAtIt",
                 {kShort, kSecondOnTime, kShort, kSecondOnTime, kShort, kSecondOnTime, kShort,
                  kSecondOnTime, kShort},
                 {C::grew, C::grew, C::grew, C::grew, C::shortfall},
                 {400, 800, 1600, 2000, 2000}},
        // Each minute of sound with no shortfall, a step of 100 ms.
        LeadCase{
            "OnTimeItShrinksStepByStepToTheFirstLead",
            {kShort, kSecondOnTime, kShort, kSixMinutesOnTime, kMinuteOnTime},
            {C::grew, C::grew, C::shrank, C::shrank, C::shrank, C::shrank, C::shrank, C::shrank},
            {400, 800, 700, 600, 500, 400, 300, 200}},
        // A lead a step shorter must still have kept half of itself at the latest wake-up.
        LeadCase{"ALateMainThreadHoldsTheLeadUp",
                 {kShort, kSecondOnTime, kShort, {4300, 85, 300, 0}},
                 {C::grew, C::grew, C::shrank, C::shrank},
                 {400, 800, 700, 600}},
        LeadCase{"AShortfallStartsTheQuietTimeAgain",
                 {kShort, {530, 85, 85, 0}, kShort, {530, 85, 85, 0}},
                 {C::grew, C::grew},
                 {400, 800}}),
    [](const ::testing::TestParamInfo<LeadCase>& info) { return info.param.name; });

// A seek starts a new run, whose worklet counts its shortfalls from none; the lead is kept,
// while the run starts playing once it holds the first lead.
TEST(SoundLead, IsKeptFromRunToRunWhoseShortfallsCountAfresh) {
  SoundLead lead;
  lead.begin_run(kRateHz);
  ASSERT_EQ(lead.woke(0, samples_of_ms(100), samples_of_ms(150), 100.0), LeadChange::none);
  ASSERT_EQ(lead.woke(7, samples_of_ms(200), -samples_of_ms(50), 200.0), LeadChange::grew);
  lead.begin_run(44100);
  EXPECT_EQ(lead.lead_ms(), 400);
  EXPECT_EQ(lead.lead_samples(), 17640);
  EXPECT_EQ(lead.first_lead_samples(), 8820);
  // The new run's first shortfall, fewer than the last run's, is a shortfall all the same once
  // a second has passed since the last was told.
  EXPECT_EQ(lead.woke(0, 0, 17000, 300.0), LeadChange::none);
  EXPECT_EQ(lead.woke(1, 44100 / 2, 0, 800.0), LeadChange::none) << "within a second of the last";
  EXPECT_EQ(lead.woke(2, 3 * 44100, 0, 3000.0), LeadChange::grew);
  EXPECT_EQ(lead.lead_ms(), 800);
}

// Learning the scenes: the page asks for the most lead until it is done; what the lead has
// grown to meanwhile stays.
TEST(SoundLead, IsAtLeastWhatThePageAsksForItsOwnLongTask) {
  SoundLead lead;
  lead.begin_run(kRateHz);
  lead.ask_at_least(2500);
  EXPECT_EQ(lead.lead_samples(), samples_of_ms(SoundLead::kMostLeadMs)) << "no more than the most";
  EXPECT_EQ(lead.first_lead_samples(), samples_of_ms(200)) << "the run starts as soon";
  ASSERT_EQ(lead.woke(4, samples_of_ms(300), 0, 300.0), LeadChange::grew);
  EXPECT_EQ(lead.lead_samples(), samples_of_ms(SoundLead::kMostLeadMs));
  lead.ask_at_least(0);
  EXPECT_EQ(lead.lead_samples(), samples_of_ms(400));
}

// A hidden tab: the run finds the sound short, tells it, skips ahead to the playhead and goes
// on; the shortfalls found until a second after it caught up are the same one.
TEST(SoundLead, ShortfallsFoundAsTheRunCatchesUpAreTheOneTold) {
  SoundLead lead;
  lead.begin_run(kRateHz);
  ASSERT_EQ(lead.woke(40, samples_of_ms(1500), -samples_of_ms(1300), 1500.0), LeadChange::grew);
  lead.caught_up(2300.0);
  EXPECT_EQ(lead.woke(90, samples_of_ms(1600), 0, 3100.0), LeadChange::none);
  EXPECT_EQ(lead.woke(91, samples_of_ms(1700), 0, 3400.0), LeadChange::grew) << "a second later";
  // Catching up with no shortfall told in the second before leaves the next one to be told.
  lead.caught_up(5000.0);
  EXPECT_EQ(lead.woke(92, samples_of_ms(1800), 0, 5100.0), LeadChange::grew);
  EXPECT_EQ(lead.lead_ms(), 1600);
}

}  // namespace
}  // namespace quib::platform
