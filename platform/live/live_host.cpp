#include "platform/live/live_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "machine/time_base.h"
#include "platform/files.h"
#include "platform/live/captures.h"
#include "platform/live/console_streams.h"
#include "platform/live/user_folders.h"

namespace quib::platform {

namespace {
// A key wait looks at its flags again at least this often.
constexpr std::int64_t kKeyWaitCheckNs = 1000 * kNanosPerMilli;
// A display frame at 60 Hz, in timer cycles.
constexpr std::int64_t kFrameCycles = machine::kTimerClockHz / 60;
constexpr int kTextPictureWidth = 720;
// About 5 ms of sound: the most rendered at once.
constexpr std::int64_t kRenderStepCycles = machine::kTimerClockHz / 200;

void say(std::string_view program, std::string_view text) {
  write_all(STDERR_FILENO, std::string(program) + ": " + std::string(text) + "\n");
}
}  // namespace

LiveHost::LiveHost(LiveSettings settings, Pacer& pacer, FrameQueue& frames, Wakeup& wakeup)
    : settings_(std::move(settings)),
      pacer_(pacer),
      frames_(frames),
      wakeup_(wakeup),
      tone_(pacer.sample_rate_hz()) {}

LiveHost::~LiveHost() { stop_recording(); }

void LiveHost::closed() {
  if (close_thrown_) return;
  close_thrown_ = true;
  throw HostClosed{};
}

void LiveHost::advance_to(std::int64_t cycle) {
  if (closing()) closed();
  if (cycle <= now_) return;
  // The screen as it stands now is the one seen from this moment until the next.
  snapshot(cycle);


  if (!sound_finished_) {
    // A long wait is rendered a little at a time, so that the ring is topped up steadily.
    for (std::int64_t at = now_; at < cycle && !closing();) {
      at = std::min(cycle, at + kRenderStepCycles);
      tone_.render_until(at, samples_);
      record(samples_);
      pacer_.play(samples_, at, closing_);
      samples_.clear();
    }
  }
  now_ = cycle;
  if (closing()) closed();
}

void LiveHost::speaker(const machine::SpeakerEvent& event) {
  if (sound_finished_) return;
  tone_.add(event);
  if (event.change != machine::SpeakerChange::disconnect) pacer_.tone_queued(event.cycle);
}

machine::OpenResult LiveHost::open_for_reading(std::string_view name) {
  return open_in_directory(".", name);
}

void LiveHost::write_stdout(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

void LiveHost::report_line(std::string_view line) {
  if (!settings_.stdout_redirected) write_all(STDERR_FILENO, std::string(line) + "\n");
}

void LiveHost::wait_for_key() {
  // The exit sequence has cut the sound by now; what is left plays out, and the screen with
  // the report on it is shown before the wait begins.
  snapshot(now_ + kFrameCycles);
  finish_sound();
  key_.store(false);
  waiting_for_key_.store(true);  // keys typed before this moment are not seen
  while (!key_.load() && !closing()) wakeup_.wait_until(monotonic_ns() + kKeyWaitCheckNs);
  waiting_for_key_.store(false);
}

void LiveHost::finish() {
  snapshot(now_ + kFrameCycles);
  finish_sound();
}

void LiveHost::request_close() {
  closing_.store(true, std::memory_order_release);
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
  // A screen that stands for less than a display frame, so soon after the last picture that
  // no display frame could fall between them, is never seen: the next one replaces it.
  if (last_snapshot_cycle_ && until_cycle - now_ < kFrameCycles &&
      now_ - *last_snapshot_cycle_ < kFrameCycles)
    return;
  snapshot_version_ = version;
  last_snapshot_cycle_ = now_;
  Snapshot s;
  s.cycle = now_;
  s.shown = screen_->picture(true);
  // Only text blinks, and text modes are the 720 x 400 pictures.
  if (s.shown.width == kTextPictureWidth) {
    machine::ScreenPicture hidden = screen_->picture(false);
    if (hidden.rgb != s.shown.rgb) s.blinked = std::move(hidden);
  }
  frames_.push(std::move(s));
}

void LiveHost::finish_sound() {
  if (sound_finished_) return;
  sound_finished_ = true;
  tone_.finish(now_, samples_);
  record(samples_);
  pacer_.play(samples_, now_, closing_);
  samples_.clear();
  stop_recording();
  pacer_.end(now_, closing_);
}

void LiveHost::record(std::span<const std::int16_t> samples) {
  const bool wanted = record_wanted_.load();
  if (!wanted) stop_recording();
  if (wanted && !recording_) {
    try {
      const auto stem = new_capture_stem(user_folder(UserFolder::music), settings_.program, ".wav");
      recording_path_ = stem.string() + ".wav";
      recording_ = std::make_unique<WavWriter>(recording_path_, tone_.sample_rate_hz());
      say(settings_.program, "recording the sound into " + recording_path_.string());
    } catch (const std::exception& e) {
      say(settings_.program, std::string("cannot record the sound: ") + e.what());
      record_wanted_.store(false);
    }
  }
  if (!recording_) return;
  try {
    recording_->write(samples);
  } catch (const std::exception& e) {
    say(settings_.program, std::string("the recording failed: ") + e.what());
    recording_.reset();
    record_wanted_.store(false);
  }
}

void LiveHost::stop_recording() {
  if (!recording_) return;
  try {
    recording_->close();
    say(settings_.program, "sound recording saved in " + recording_path_.string());
  } catch (const std::exception& e) {
    say(settings_.program, std::string("the recording failed: ") + e.what());
  }
  recording_.reset();
}

}  // namespace quib::platform
