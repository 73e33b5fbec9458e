#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/live/audio_pacer.h"
#include "platform/live/playhead.h"
#include "platform/live/time_units.h"

// The pacer on the sound device's thread: each buffer filled from the ring, the shortfalls
// and the lead they grow, and the stamp of where the device stands that the playhead is read
// from on the other threads.
namespace quib::platform {

namespace {

// After a standstill the device and the simulation take a moment to be in step again.
constexpr std::int64_t kAfterStandstillNs = 500 * kNanosPerMilli;

}  // namespace

void AudioPacer::ran_out() {
  if (shortfalls_count()) ran_short();
}

void AudioPacer::held(int samples) {
  // The server's own count, beside its interpolated latency at each fill: the lead steps down
  // only where both kept a step to spare.
  if (!shortfalls_count() || paused_now_.load(std::memory_order_acquire)) return;
  lead_->observe(samples, monotonic_ns());
  publish_lead();
}

void AudioPacer::resumed() {
  // A pause explains the server's silence (a corked stream asks for nothing).
  if (quiet_counter_.load(std::memory_order_acquire) <
      stamp_counter_.load(std::memory_order_relaxed))
    stood_still();
}

void AudioPacer::stood_still() {
  quiet_until_ns_.store(monotonic_ns() + kAfterStandstillNs, std::memory_order_release);
}

void AudioPacer::lost() {
  lost_.store(true, std::memory_order_release);
  wakeup_.notify();
}

bool AudioPacer::shortfalls_count() const {
  return !ended_.load(std::memory_order_acquire) && !cut_.load(std::memory_order_acquire) &&
         !seeking_.load(std::memory_order_acquire) &&
         monotonic_ns() >= quiet_until_ns_.load(std::memory_order_acquire);
}

void AudioPacer::ran_short() {
  shortfalls_.fetch_add(1, std::memory_order_relaxed);
  lead_->ran_short(monotonic_ns());
  lead_most_samples_.store(lead_->most_reached(), std::memory_order_relaxed);
  publish_lead();
}

void AudioPacer::publish_lead() {
  lead_samples_.store(lead_->samples(), std::memory_order_release);
  // A sound server holds more too (see its lead_grown).
  device_->lead_grown(lead_->grown());
}

std::size_t AudioPacer::fill(std::int16_t* out, std::size_t count, int ahead_samples, bool whole) {
  const std::uint64_t now = SDL_GetPerformanceCounter();
  const std::uint64_t previous = stamp_counter_.load(std::memory_order_relaxed);
  // A long wait since the last callback that no pause or seek explains, in which the
  // simulation's thread did not run either: the program stood still (stopped by its user). A
  // device's thread that merely ran late on a busy machine leaves a shortfall that counts.
  const auto ticks_ns = [this](std::uint64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(counter_hz_) * kNanosPerSecond;
  };
  const std::uint64_t woke = simulation_woke_counter_.load(std::memory_order_acquire);
  if (previous != 0 && quiet_counter_.load(std::memory_order_acquire) < previous &&
      ticks_ns(now - previous) > static_cast<double>(kStandstillNs) &&
      (woke <= previous || ticks_ns(woke - previous) < static_cast<double>(kStandstillNs) / 2))
    stood_still();
  std::size_t got = 0;
  if (!cut_.load(std::memory_order_acquire)) got = ring_->read({out, count});
  if (got < count && !whole) {
    // Nothing handed, nothing to account for: the server is asked again when there is more.
    if (got == 0) return 0;
    count = got;
  } else if (got < count) {
    std::memset(out + got, 0, (count - got) * sizeof(std::int16_t));
    if (shortfalls_count()) ran_short();
  } else if (shortfalls_count() && !paused_now_.load(std::memory_order_acquire)) {
    // A sound server's own buffer must have kept as much to spare too: it is what runs out
    // when the output's thread answers it late.
    auto held = static_cast<std::int64_t>(ring_->size());
    if (ahead_samples >= 0) held = std::min<std::int64_t>(held, ahead_samples);
    lead_->observe(held, monotonic_ns());
    publish_lead();
  }
  const std::uint64_t given = ring_->read_total();
  const std::uint64_t device_before = stamp_device_.load(std::memory_order_relaxed);
  // Where the speaker is: behind what the server held before this buffer, by its own account,
  // or else behind the device's fixed latency.
  const std::uint64_t device_after = device_before + count;
  const std::uint64_t behind = ahead_samples >= 0
                                   ? count + static_cast<std::uint64_t>(ahead_samples)
                                   : static_cast<std::uint64_t>(latency_samples_);
  const std::uint64_t playing = device_after > behind ? device_after - behind : 0;

  stamp_sequence_.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  stamp_samples_.store(given, std::memory_order_relaxed);
  if (got > 0) stamp_stream_end_.store(device_before + got, std::memory_order_relaxed);
  stamp_device_.store(device_after, std::memory_order_relaxed);
  stamp_playing_.store(playing, std::memory_order_relaxed);
  stamp_counter_.store(now, std::memory_order_relaxed);
  stamp_corked_ticks_.store(corked_ticks_.load(std::memory_order_acquire),
                            std::memory_order_relaxed);
  stamp_sequence_.fetch_add(1, std::memory_order_release);

  probe_.given(given, now);
  wakeup_.notify();
  return count;
}

std::int64_t AudioPacer::heard_samples() const {
  if (!started_.load(std::memory_order_acquire)) return 0;
  std::uint32_t before = 0;
  DeviceStamp stamp;
  std::uint64_t at = 0;
  std::uint64_t corked_then = 0;
  do {
    before = stamp_sequence_.load(std::memory_order_acquire);
    stamp.ring_given = static_cast<std::int64_t>(stamp_samples_.load(std::memory_order_relaxed));
    stamp.ring_end = static_cast<std::int64_t>(stamp_stream_end_.load(std::memory_order_relaxed));
    stamp.handed = static_cast<std::int64_t>(stamp_device_.load(std::memory_order_relaxed));
    stamp.playing = static_cast<std::int64_t>(stamp_playing_.load(std::memory_order_relaxed));
    at = stamp_counter_.load(std::memory_order_relaxed);
    corked_then = stamp_corked_ticks_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
  } while ((before & 1) != 0 || before != stamp_sequence_.load(std::memory_order_relaxed));
  if (at == 0) return 0;  // no callback yet
  // Corked, the server plays nothing: time stands at the cork, and time spent corked since
  // the callback is no playing time.
  const std::uint64_t corked_at = corked_at_.load(std::memory_order_acquire);
  const std::uint64_t now = corked_at != 0 ? corked_at : SDL_GetPerformanceCounter();
  const std::uint64_t corked_since = corked_ticks_.load(std::memory_order_acquire) - corked_then;
  return heard_ring_samples(
      stamp, samples_played_since(at, now, corked_at, corked_since, counter_hz_, rate_hz_));
}

std::int64_t AudioPacer::sound_playhead_cycles() const {
  const std::int64_t heard = heard_samples();
  if (ended_.load(std::memory_order_acquire) &&
      heard >= static_cast<std::int64_t>(ring_->written_total()))
    return end_cycle_.load(std::memory_order_relaxed);
  std::lock_guard lock(mapping_mutex_);
  return cycle_heard(heard, mapping_, rate_hz_);
}

}  // namespace quib::platform
