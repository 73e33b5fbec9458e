/*
 * Each wake-up compares the worklet's count with the last one seen, then either handles a
 * shortfall or adds to the quiet time, which starts over after every shortfall and every try at
 * shrinking.
 */
#include "platform/web/sound_lead.h"

#include <algorithm>

namespace quib::platform {

void SoundLead::begin_run(int rate_hz) {
  rate_hz_ = rate_hz;
  shortfalls_seen_ = 0;
  last_playhead_ = -1;
}

void SoundLead::caught_up(double now_ms) {
  if (told_ms_ && now_ms - *told_ms_ < kSettleMs) told_ms_ = now_ms;
}

void SoundLead::start_quiet_time() {
  quiet_samples_ = 0;
  latest_wake_samples_ = 0;
}

LeadChange SoundLead::woke(std::int64_t shortfalls, std::int64_t playhead_sample,
                           std::int64_t ahead_samples, double now_ms) {
  const std::int64_t played =
      last_playhead_ < 0 ? 0 : std::max<std::int64_t>(0, playhead_sample - last_playhead_);
  last_playhead_ = playhead_sample;
  if (shortfalls > shortfalls_seen_) {
    shortfalls_seen_ = shortfalls;
    start_quiet_time();
    // `told_ms_` stays put here, so the second runs from the shortfall told: of those found at 0,
    // 600 and 1200 ms, the first and third are told.
    if (told_ms_ && now_ms - *told_ms_ < kSettleMs) return LeadChange::none;
    told_ms_ = now_ms;
    if (lead_ms_ >= kMostLeadMs) return LeadChange::shortfall;
    lead_ms_ = std::min(kMostLeadMs, 2 * lead_ms_);
    return LeadChange::grew;
  }
  quiet_samples_ += played;
  // How far the playhead had got past the moment the simulation asked to wake at: what the
  // main thread's other work took of the lead.
  latest_wake_samples_ = std::max(latest_wake_samples_, lead_samples() - ahead_samples);
  if (lead_ms_ <= kFirstLeadMs || quiet_samples_ < samples_of(kQuietMs)) return LeadChange::none;
  const int shorter_ms = std::max(kFirstLeadMs, lead_ms_ - kShrinkStepMs);
  // From a lead of 400 ms the shorter one is 300, so the latest wake-up may have used up 150 ms at
  // most; otherwise another whole quiet time must pass.
  const bool shrinks = 2 * latest_wake_samples_ <= samples_of(shorter_ms);
  if (shrinks) lead_ms_ = shorter_ms;
  start_quiet_time();
  return shrinks ? LeadChange::shrank : LeadChange::none;
}

}  // namespace quib::platform
