#include "platform/live/audio_pacer.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "machine/time_base.h"
#include "platform/live/console_streams.h"
#include "platform/live/playhead.h"
#include "platform/live/pulse_output.h"
#include "platform/live/sdl_sound_device.h"

namespace quib::platform {

namespace {

// The ring's size, in the most it is filled to before the simulation sleeps.
constexpr std::size_t kRingFills = 2;
// A device that stops calling back is looked at again this often.
constexpr std::int64_t kStallCheckNs = 100 * kNanosPerMilli;
// While the last samples play out.
constexpr std::int64_t kDrainCheckNs = 5 * kNanosPerMilli;
// Paused, nothing is heard: a resume, a seek or the end wakes the simulation anyway.
constexpr std::int64_t kPausedCheckNs = 1000 * kNanosPerMilli;
// A device that has taken nothing for this long has stopped, and the user is told.
constexpr std::int64_t kStallNoticeNs = kNanosPerSecond;
// At a natural end, what the sound server still holds is played out within this, unless paused.
constexpr std::int64_t kDrainLimitNs = kNanosPerSecond;

// Whether SDL's choice of a sound driver leaves PulseAudio to be tried first.
bool pulseaudio_allowed() {
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  return asked == nullptr || *asked == '\0' || SDL_strcasecmp(asked, "pulseaudio") == 0 ||
         SDL_strcasecmp(asked, "pulse") == 0;
}

}  // namespace

std::unique_ptr<AudioPacer> AudioPacer::open(Wakeup& wakeup, std::string_view program,
                                             const std::function<bool()>& give_up,
                                             std::string& why_not) {
  std::unique_ptr<AudioPacer> pacer(new AudioPacer(wakeup, program));
  pacer->counter_hz_ = SDL_GetPerformanceFrequency();
  if (pulseaudio_allowed()) {
    pacer->set_up_ring(kRequestedBufferSamples);
    PulseOutput::Request request;
    request.name = std::string(program);
    request.rate_hz = kRequestedRateHz;
    request.buffer_samples = kRequestedBufferSamples;
    request.feed = pacer.get();
    request.wakeup = &wakeup;
    request.give_up = give_up;
    PulseOutput::Failure failure{};
    std::string why_no_server;
    if (auto server = PulseOutput::open(request, failure, why_no_server)) {
      pacer->latency_samples_ = server->latency_samples();
      pacer->device_ = std::move(server);
      return pacer;
    }
    // A server that does not answer would hold SDL's drivers as well, one after another.
    if (failure != PulseOutput::Failure::unavailable) {
      why_not = why_no_server;
      return nullptr;
    }
  }
  auto device = SdlSoundDevice::open(*pacer, kRequestedRateHz, kRequestedBufferSamples, why_not);
  if (!device) return nullptr;
  pacer->rate_hz_ = device->rate_hz();
  pacer->buffer_samples_ = device->buffer_samples();
  pacer->latency_samples_ = device->latency_samples();
  pacer->set_up_ring(device->buffer_samples());
  pacer->device_ = std::move(device);
  return pacer;
}

void AudioPacer::set_up_ring(int buffer_samples) {
  lead_ = std::make_unique<SoundLead>(buffer_samples);
  lead_samples_.store(lead_->samples(), std::memory_order_release);
  lead_most_samples_.store(lead_->samples(), std::memory_order_relaxed);
  ring_ = std::make_unique<SampleRing>(kRingFills * static_cast<std::size_t>(lead_->ceiling()));
}

AudioPacer::~AudioPacer() {
  set_paused(false);  // closing the device waits for its thread, which must not be held
  device_.reset();
}

bool AudioPacer::close_within(std::int64_t timeout_ns) {
  // The device's lock is never held while it closes: SDL waits for its sound thread, which
  // would wait for the lock.
  set_paused(false);
  if (!device_->close_within(timeout_ns)) return false;
  device_.reset();
  return true;
}

// The flags are decided under the mutex and SDL is called outside it: the window's thread
// holds SDL's device lock all through a pause, so no SDL call may wait under the mutex.
void AudioPacer::start() {
  if (started_.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(device_mutex_);
    if (started_.exchange(true)) return;
    // Paused before the device ever started: it starts on resuming.
    if (paused_) return;
    running_ = true;
  }
  begin_running();
}

void AudioPacer::begin_running() {
  started_counter_.store(SDL_GetPerformanceCounter(), std::memory_order_release);
  device_->start();
}

void AudioPacer::set_paused(bool paused) {
  bool running = false;
  bool run = false;
  {
    std::lock_guard lock(device_mutex_);
    if (paused == paused_) return;
    paused_ = paused;
    paused_now_.store(paused, std::memory_order_release);
    if (silent()) {
      clock_->set_paused(paused);
      return;
    }
    running = running_;
    if (!paused && started_.load(std::memory_order_acquire) && !running_) run = running_ = true;
  }
  quiet_counter_.store(SDL_GetPerformanceCounter(), std::memory_order_release);
  if (device_->pause_holds_playhead()) {
    const std::uint64_t now = SDL_GetPerformanceCounter();
    if (paused) {
      corked_at_.store(now, std::memory_order_release);
    } else {
      corked_ticks_.fetch_add(now - corked_at_.load(std::memory_order_relaxed),
                              std::memory_order_acq_rel);
      corked_at_.store(0, std::memory_order_release);
    }
  }
  device_->set_paused(paused, running);
  if (paused) return;
  if (run) begin_running();
  wakeup_.notify();
}

void AudioPacer::seek_begins() {
  quiet_counter_.store(SDL_GetPerformanceCounter(), std::memory_order_release);
  seeking_.store(true, std::memory_order_release);
  ended_.store(false, std::memory_order_release);
  device_->keep_playing();
  ring_->drop_unread();
}

void AudioPacer::seek_ends(std::int64_t cycle, std::int64_t first_sample) {
  if (silent()) {
    clock_->seek_ends(cycle, first_sample);
    return;
  }
  quiet_counter_.store(SDL_GetPerformanceCounter(), std::memory_order_release);
  std::lock_guard lock(mapping_mutex_);
  mapping_ = {static_cast<std::int64_t>(ring_->written_total()), first_sample, cycle};
}

void AudioPacer::play(std::span<const std::int16_t> samples, std::int64_t cycle,
                      const std::atomic<bool>& stop) {
  std::size_t done = 0;
  while (done < samples.size() && !stop.load(std::memory_order_acquire)) {
    if (lost_.load(std::memory_order_acquire)) go_silent();
    if (silent()) {
      clock_->play(samples, cycle, stop);
      return;
    }
    // Samples that a seek has dropped do not count: what the device will play is what follows.
    const std::size_t held = ring_->size();
    const auto lead = static_cast<std::size_t>(lead_samples_.load(std::memory_order_acquire));
    if (held < lead) {
      const std::size_t wrote =
          ring_->write(samples.subspan(done, std::min(samples.size() - done, lead - held)));
      done += wrote;
      if (wrote > 0) device_->sound_added();
      if (wrote > 0) continue;
    } else {
      seeking_.store(false, std::memory_order_release);
    }
    // The ring is full enough: the device starts once it first is, and from then on each
    // callback wakes the simulation to top it up.
    start();
    wait_for_device(kStallCheckNs);
    notice_stall();
  }
}

void AudioPacer::wait_for_device(std::int64_t playing_ns) {
  const std::int64_t wait_ns = check_ns(playing_ns);
  const std::int64_t deadline = monotonic_ns() + wait_ns;
  const std::uint64_t waited_from = SDL_GetPerformanceCounter();
  wakeup_.wait_until(deadline);
  const std::uint64_t woke = SDL_GetPerformanceCounter();
  simulation_woke_counter_.store(woke, std::memory_order_release);
  // Woken this late with no callback meanwhile, the program itself stood still (stopped by its
  // user): the device's silence meanwhile is no stall. Callbacks that went on while this thread
  // waited for its turn (a busy machine) make the shortfalls they found count.
  const std::uint64_t callback = stamp_counter_.load(std::memory_order_relaxed);
  const double late_callback_ns = callback > waited_from
                                      ? static_cast<double>(callback - waited_from) /
                                            static_cast<double>(counter_hz_) * kNanosPerSecond
                                      : 0.0;
  if (monotonic_ns() - deadline > kStandstillNs &&
      late_callback_ns < static_cast<double>(wait_ns + kStandstillNs / 2)) {
    quiet_counter_.store(woke, std::memory_order_release);
    stood_still();
  }
}

void AudioPacer::go_silent() {
  std::lock_guard lock(device_mutex_);
  if (silent()) return;
  clock_ = std::make_unique<ClockPacer>();
  clock_->seek_ends(sound_playhead_cycles(), 0);
  if (paused_) clock_->set_paused(true);
  silent_.store(true, std::memory_order_release);
  write_all(STDERR_FILENO, program_ + ": the sound server has gone; the show goes on silent\n");
}

void AudioPacer::notice_stall() {
  if (paused_now_.load(std::memory_order_acquire) || seeking_.load(std::memory_order_acquire))
    return;
  const std::uint64_t started = started_counter_.load(std::memory_order_acquire);
  if (started == 0) return;
  const std::uint64_t callback = stamp_counter_.load(std::memory_order_relaxed);
  // Said once for each stop: again only once the device has taken sound since.
  if (stall_said_ && callback != stall_said_at_) stall_said_ = false;
  if (stall_said_) return;
  const std::uint64_t last =
      std::max({started, callback, quiet_counter_.load(std::memory_order_acquire)});
  const std::uint64_t now = SDL_GetPerformanceCounter();
  const std::uint64_t since = now - std::min(last, now);
  if (static_cast<double>(since) / static_cast<double>(counter_hz_) * kNanosPerSecond <
      static_cast<double>(kStallNoticeNs))
    return;
  write_all(STDERR_FILENO,
            program_ + ": the sound device has stopped taking sound; the show waits for it\n");
  stall_said_ = true;
  stall_said_at_ = callback;
}

void AudioPacer::end(std::int64_t cycle, const std::atomic<bool>& stop) {
  end_cycle_.store(cycle, std::memory_order_relaxed);
  ended_.store(true, std::memory_order_release);
  start();
  const auto written = static_cast<std::int64_t>(ring_->written_total());
  const auto going_on = [&] {
    if (lost_.load(std::memory_order_acquire)) go_silent();
    return !stop.load(std::memory_order_acquire) && !cut_.load(std::memory_order_acquire) &&
           !silent();
  };
  // Every sample to the device first; a sound server then plays out what it holds, and says
  // when it has.
  while (going_on() && ring_->size() > 0) wait_for_device(kDrainCheckNs);
  if (device_->play_out()) {
    std::int64_t deadline = monotonic_ns() + kDrainLimitNs;
    while (going_on() && !device_->played_out() && monotonic_ns() < deadline) {
      wait_for_device(kDrainCheckNs);
      if (paused_now_.load(std::memory_order_acquire)) deadline = monotonic_ns() + kDrainLimitNs;
    }
  } else {
    while (going_on() && heard_samples() < written) wait_for_device(kDrainCheckNs);
  }
  if (silent()) clock_->end(cycle, stop);
}

std::int64_t AudioPacer::check_ns(std::int64_t playing_ns) const {
  return paused_now_.load(std::memory_order_acquire) ? kPausedCheckNs : playing_ns;
}

void AudioPacer::tone_queued(std::int64_t cycle) {
  if (probe_.timing()) return;
  // The first second is left out: the device and the sound server settle in then.
  const std::uint64_t started = started_counter_.load(std::memory_order_acquire);
  if (started == 0 || SDL_GetPerformanceCounter() - started < counter_hz_) return;
  std::int64_t ring_sample = 0;
  {
    std::lock_guard lock(mapping_mutex_);
    ring_sample = ring_sample_at(cycle, mapping_, rate_hz_);
  }
  if (ring_sample < 0) return;
  probe_.tone_queued(ring_sample, SDL_GetPerformanceCounter());
}

std::int64_t AudioPacer::playhead_cycles() const {
  if (silent()) return clock_->playhead_cycles();
  return sound_playhead_cycles();
}

PacerStats AudioPacer::stats() const {
  PacerStats s;
  s.shortfalls = shortfalls_.load(std::memory_order_relaxed);
  const double ms_per_sample = 1000.0 / rate_hz_;
  s.lead_ms = lead_samples_.load(std::memory_order_relaxed) * ms_per_sample;
  s.lead_most_ms = lead_most_samples_.load(std::memory_order_relaxed) * ms_per_sample;
  probe_.add_to(s, counter_hz_);
  return s;
}

}  // namespace quib::platform
