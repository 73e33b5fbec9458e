#pragma once
// How far ahead of the playhead the page makes its sound. The simulation runs on the page's
// main thread, which the browser also uses for everything else the page does; the sound made
// ahead is what carries the worklet through the main thread's longer tasks. The lead starts at
// 200 ms. When the sound runs short all the same (a busy computer), it doubles, up to 2 s: once
// for a shortfall and those found within a second after it (a long hold of the main thread
// is found short at several wake-ups as the page catches up). Once the sound has played
// for a minute with no shortfall, and the simulation always woke early enough that a lead a step
// shorter would still have kept half of itself, the lead shrinks by that step, back to 200 ms.
// The lead is kept from run to run (a seek starts a new run), but a run starts playing as soon
// as it holds the first lead, so that seeks stay as quick whatever the lead. Before a long task
// of the page's own (learning a show's scenes holds the main thread 100 ms, several times that
// on a busy computer), the page asks for a lead at least so long until it is done.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "machine/time_base.h"

namespace quib::platform {

enum class LeadChange {
  none,
  grew,       // the sound ran short, and the lead grew
  shortfall,  // the sound ran short with the lead at its most
  shrank,
};

class SoundLead {
 public:
  static constexpr int kFirstLeadMs = 200;
  static constexpr int kMostLeadMs = 2000;
  static constexpr int kShrinkStepMs = 100;
  // Sound played with no shortfall before the lead may shrink a step: long, as a busy computer
  // is busy by turns (a build), and a lead that shrinks too soon runs short at the next turn.
  static constexpr int kQuietMs = 60000;
  // How long after a shortfall was told another found is still part of the same one.
  static constexpr double kSettleMs = 1000.0;

  // A run begins at `rate_hz`: its worklet counts its shortfalls from none.
  void begin_run(int rate_hz);

  // The simulation woke at `now_ms` (the page's clock) to make more sound: the worklet has
  // counted `shortfalls` render quanta of this run that ran short, the playhead is at
  // `playhead_sample`, and `ahead_samples` of sound are made ahead of it.
  LeadChange woke(std::int64_t shortfalls, std::int64_t playhead_sample, std::int64_t ahead_samples,
                  double now_ms);

  // The page fell behind and the run skipped ahead to where the sound is (a hidden tab): the
  // shortfalls of the fall, found as the run catches up, are the one already told.
  void caught_up(double now_ms);
  // The page has a long task of its own to come: the lead is at least `ms` until it asks for
  // 0 again.
  void ask_at_least(int ms) { least_ms_ = std::min(ms, kMostLeadMs); }

  int lead_ms() const { return lead_ms_; }
  std::int64_t lead_samples() const { return samples_of(std::max(lead_ms_, least_ms_)); }
  // What a run holds before it starts playing.
  std::int64_t first_lead_samples() const { return samples_of(kFirstLeadMs); }

 private:
  std::int64_t samples_of(std::int64_t ms) const {
    return machine::rescale_down(ms, 1000, rate_hz_);
  }
  void start_quiet_time();

  int rate_hz_ = 48000;
  int lead_ms_ = kFirstLeadMs;
  int least_ms_ = 0;  // what the page asked for
  std::int64_t shortfalls_seen_ = 0;
  std::int64_t last_playhead_ = -1;       // at the last wake-up of this run; -1 before the first
  std::optional<double> told_ms_;         // when the last shortfall was told
  std::int64_t quiet_samples_ = 0;        // sound played since the last shortfall or step
  std::int64_t latest_wake_samples_ = 0;  // the most the playhead passed a wake-up's moment by
};

}  // namespace quib::platform
