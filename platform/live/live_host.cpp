#include "platform/live/live_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "machine/time_base.h"
#include "platform/files.h"
#include "platform/live/console_streams.h"
#include "platform/live/sound_recording.h"
#include "platform/live/user_folders.h"
#include "platform/screen_moments.h"

namespace quib::platform {

namespace {
// A key wait looks at its flags again at least this often.
constexpr std::int64_t kKeyWaitCheckNs = 1000 * kNanosPerMilli;
}  // namespace

LiveHost::LiveHost(LiveSettings settings, Pacer& pacer, FrameQueue& frames, Wakeup& wakeup)
    : settings_(std::move(settings)),
      pacer_(pacer),
      frames_(frames),
      wakeup_(wakeup),
      tone_(std::make_unique<ToneOutput>(pacer.sample_rate_hz())) {}

LiveHost::~LiveHost() { stop_recording(); }

void LiveHost::closed() {
  if (close_thrown_) return;
  close_thrown_ = true;
  throw HostClosed{};
}

void LiveHost::advance_to(std::int64_t cycle) {
  if (closing()) closed();
  if (cycle <= now_) return;
  if (replaying_) {
    if (replay_to(cycle)) return;
  } else if (seek_asked()) {
    throw SeekRequested{};
  }
  // The screen as it stands now is the one seen from this moment until the next.
  snapshot(cycle);

  if (!sound_finished_) {
    // A long wait is rendered a little at a time, so that the ring is topped up steadily.
    for (std::int64_t at = now_; at < cycle && !interrupt_.load(std::memory_order_acquire);) {
      at = std::min(cycle, at + kRenderStepCycles);
      tone_->render_until(at, samples_);
      hand_on(samples_, at);
    }
  }
  now_ = cycle;
  if (closing()) closed();
  if (seek_asked()) throw SeekRequested{};
}

void LiveHost::hand_on(std::vector<std::int16_t>& samples, std::int64_t cycle) {
  if (skip_samples_ > 0) {
    const auto skipped = static_cast<std::ptrdiff_t>(
        std::min<std::int64_t>(skip_samples_, static_cast<std::int64_t>(samples.size())));
    samples.erase(samples.begin(), samples.begin() + skipped);
    skip_samples_ -= skipped;
  }
  record(samples);
  pacer_.play(samples, cycle, interrupt_);
  samples.clear();
}

void LiveHost::speaker(const machine::SpeakerEvent& event) {
  if (sound_finished_) return;
  tone_->add(event);
  if (!replaying_ && event.change != machine::SpeakerChange::disconnect)
    pacer_.tone_queued(event.cycle);
}

void LiveHost::request_seek(std::int64_t tick) {
  if (closing()) return;
  seeking_.store(true, std::memory_order_release);
  pacer_.seek_asked();
  pending_seek_tick_.store(std::max<std::int64_t>(0, tick), std::memory_order_release);
  interrupt_.store(true, std::memory_order_release);
  wakeup_.notify();
}

void LiveHost::begin_replay() {
  interrupt_.store(closing(), std::memory_order_release);
  const std::int64_t tick = pending_seek_tick_.exchange(-1, std::memory_order_acq_rel);
  replay_until_ = machine::cycles_of_ticks(std::max<std::int64_t>(0, tick));
  replaying_ = true;
  pacer_.seek_begins();
  frames_.clear();
  tone_ = std::make_unique<ToneOutput>(pacer_.sample_rate_hz());
  samples_.clear();
  now_ = 0;
  screen_ = nullptr;
  snapshot_version_.reset();
  last_snapshot_cycle_.reset();
  sound_finished_ = false;
  skip_samples_ = 0;
  stdout_bytes_ = 0;
  report_lines_ = 0;
}

bool LiveHost::replay_to(std::int64_t cycle) {
  if (seek_asked()) throw SeekRequested{};
  const std::int64_t until = std::min(cycle, replay_until_);
  // Rendered and dropped: the tone output's state at the moment sought is the one a run
  // from the start has there.
  tone_->render_until(until, samples_);
  samples_.clear();
  if (cycle <= replay_until_) {
    now_ = cycle;
    return true;
  }
  now_ = replay_until_;
  go_live();
  return false;
}

void LiveHost::go_live() {
  if (!replaying_) return;
  replaying_ = false;
  // The samples of the moment sought and after are heard; the tone output keeps back its
  // last few until it knows what follows them.
  const std::int64_t first_sample = machine::sample_of_cycle(now_, tone_->sample_rate_hz());
  skip_samples_ = std::max<std::int64_t>(0, first_sample - tone_->samples_rendered());
  pacer_.seek_ends(now_, std::max(first_sample, tone_->samples_rendered()));
  seeking_.store(false, std::memory_order_release);
}

machine::OpenResult LiveHost::open_for_reading(std::string_view name) {
  return open_in_directory(".", name);
}

void LiveHost::write_stdout(std::string_view bytes) {
  const std::size_t from = stdout_bytes_;
  stdout_bytes_ += bytes.size();
  if (stdout_bytes_ <= stdout_most_) return;
  write_all(STDOUT_FILENO, bytes.substr(stdout_most_ > from ? stdout_most_ - from : 0));
  stdout_most_ = stdout_bytes_;
}

void LiveHost::report_line(std::string_view line) {
  if (++report_lines_ <= report_lines_most_) return;
  report_lines_most_ = report_lines_;
  if (!settings_.stdout_redirected) write_all(STDERR_FILENO, std::string(line) + "\n");
}

void LiveHost::wait_for_key() {
  // A seek past the key wait stops here: time goes no further before a key.
  go_live();
  // The exit sequence has cut the sound by now; what is left plays out, and the screen with
  // the report on it is shown before the wait begins.
  snapshot(now_ + kFrameCycles);
  finish_sound();
  if (seek_asked()) throw SeekRequested{};
  key_.store(false);
  waiting_for_key_.store(true);  // keys typed before this moment are not seen
  while (!key_.load() && !closing() && !seek_asked())
    wakeup_.wait_until(monotonic_ns() + kKeyWaitCheckNs);
  waiting_for_key_.store(false);
  if (!closing() && seek_asked()) throw SeekRequested{};
}

void LiveHost::finish() {
  go_live();
  snapshot(now_ + kFrameCycles);
  finish_sound();
  if (!closing() && seek_asked()) throw SeekRequested{};
}

void LiveHost::request_close() {
  closing_.store(true, std::memory_order_release);
  interrupt_.store(true, std::memory_order_release);
  pacer_.cut();
  wakeup_.notify();
}

void LiveHost::key_pressed() {
  if (!waiting_for_key_.load()) return;
  key_.store(true);
  wakeup_.notify();
}

void LiveHost::snapshot(std::int64_t until_cycle) {
  if (screen_ == nullptr) return;
  const std::uint64_t version = screen_->version();
  if (snapshot_version_ == version) return;
  if (too_short_to_see(last_snapshot_cycle_, now_, until_cycle)) return;
  snapshot_version_ = version;
  last_snapshot_cycle_ = now_;
  Snapshot s;
  s.cycle = now_;
  s.shown = screen_->picture(true);
  if (may_blink(s.shown)) {
    machine::ScreenPicture hidden = screen_->picture(false);
    if (hidden.rgb != s.shown.rgb) s.blinked = std::move(hidden);
  }
  frames_.push(std::move(s));
}

void LiveHost::finish_sound() {
  if (sound_finished_) return;
  sound_finished_ = true;
  tone_->finish(now_, samples_);
  hand_on(samples_, now_);
  stop_recording();
  pacer_.end(now_, interrupt_);
}

void LiveHost::record(std::span<const std::int16_t> samples) {
  const bool wanted = record_wanted_.load();
  if (!wanted) stop_recording();
  if (wanted && !recording_) {
    try {
      recording_ = std::make_unique<SoundRecording>(user_folder(UserFolder::music),
                                                    settings_.program, tone_->sample_rate_hz());
      say(settings_.program, "recording the sound into " + recording_->path().string());
    } catch (const std::exception& e) {
      say(settings_.program, std::string("cannot record the sound: ") + e.what());
      record_wanted_.store(false);
    }
  }
  if (!recording_) return;
  try {
    recording_->write(samples);
  } catch (const std::exception& e) {
    std::string line = std::string("the recording failed: ") + e.what();
    if (recording_->keep_what_was_recorded())
      line += "; the sound until then is saved in " + recording_->path().string();
    say(settings_.program, line);
    recording_.reset();
    record_wanted_.store(false);
  }
}

void LiveHost::stop_recording() {
  if (!recording_) return;
  try {
    recording_->finish();
    say(settings_.program, "sound recording saved in " + recording_->path().string());
  } catch (const std::exception& e) {
    say(settings_.program, std::string("the recording failed: ") + e.what());
  }
  recording_.reset();
}

}  // namespace quib::platform
