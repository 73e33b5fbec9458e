#pragma once
// How much sound the simulation keeps made ahead of the sound device: a buffer and a half on a
// quiet machine, so that a tone is heard soon after it is queued; half a buffer more after each
// time the sound ran short, up to about 60 ms, so that a busy machine drops out a few times at
// most; and half a buffer less after each ten seconds in which that much was never needed.
// The device's thread alone tells it what happens; other threads read the lead it publishes.
#include <cstdint>
#include <limits>

namespace quib::platform {

class SoundLead {
 public:
  explicit SoundLead(int buffer_samples)
      : step_(buffer_samples / 2), base_(3 * step_), most_(base_ + kSteps * step_), now_(base_) {}

  // The ring's fill at which the simulation sleeps.
  int samples() const { return now_; }
  int most_reached() const { return most_reached_; }
  // The most it may become: what the ring must hold.
  int ceiling() const { return most_; }
  // How far it has grown past a buffer and a half.
  int grown() const { return now_ - base_; }

  // The sound ran short at `now_ns`: one step more.
  void ran_short(std::int64_t now_ns) {
    if (now_ < most_) now_ += step_;
    if (now_ > most_reached_) most_reached_ = now_;
    changed_ns_ = now_ns;
    lowest_ = kNoneSeen;
  }

  // Playing steadily, the ring still held `held` samples once the device had taken its buffer.
  void observe(std::int64_t held, std::int64_t now_ns) {
    if (held < lowest_) lowest_ = held;
    if (now_ns - changed_ns_ < kQuietNs) return;
    // A step less would still have left at least a step to spare.
    if (now_ > base_ && lowest_ >= 2 * step_) now_ -= step_;
    changed_ns_ = now_ns;
    lowest_ = kNoneSeen;
  }

  static constexpr int kSteps = 8;
  static constexpr std::int64_t kQuietNs = 10'000'000'000;

 private:
  static constexpr std::int64_t kNoneSeen = std::numeric_limits<std::int64_t>::max();
  int step_;
  int base_;
  int most_;
  int now_;
  int most_reached_ = now_;
  std::int64_t changed_ns_ = 0;
  std::int64_t lowest_ = kNoneSeen;
};

}  // namespace quib::platform
