#include "platform/web/web_host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/time_base.h"
#include "platform/screen_moments.h"
#include "platform/web/page_bridge.h"

namespace quib::platform {

namespace {

// The simulation wakes at a report of the playhead from the worklet, one every 8192 samples
// (REPORT_EVERY_FRAMES in sound_ring.js), and makes what is to be heard until the next: each
// wake-up costs the page a task, messages both ways and the run's resumption, whatever it
// makes. It makes this much beyond the lead, so that the sound made ahead of the playhead
// still never falls below the lead less half a report's interval.
constexpr std::int64_t kSliceSamples = 4096;
// Samples go to the worklet in messages of about a wake-up's worth.
constexpr std::size_t kMessageSamples = 8192;
// A page that fell behind (a throttled hidden tab) goes on this far ahead of the playhead.
constexpr int kCatchUpDivisor = 20;
// While flat out, the event loop gets a turn at least this often.
constexpr double kYieldEveryMs = 15.0;

void to_rgba(const std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& rgba) {
  const std::size_t pixels = rgb.size() / 3;
  rgba.resize(pixels * 4);
  const std::uint8_t* from = rgb.data();
  std::uint8_t* to = rgba.data();
  for (std::size_t i = 0; i < pixels; ++i, from += 3, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = 255;
  }
}

// Whether two pictures' bytes are the same, eight at a time: the browser build's C library
// compares a byte at a time, and a picture is compared each time the screen changes.
bool same_bytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return false;
  const std::size_t words = a.size() / sizeof(std::uint64_t);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + i * sizeof x, sizeof x);
    std::memcpy(&y, b.data() + i * sizeof y, sizeof y);
    if (x != y) return false;
  }
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(words * sizeof(std::uint64_t)), a.end(),
                    b.begin() + static_cast<std::ptrdiff_t>(words * sizeof(std::uint64_t)));
}

class FetchedReadable : public machine::ReadableFile {
 public:
  explicit FetchedReadable(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  Result read(std::size_t count) override {
    Result result;
    const std::size_t take = std::min(count, bytes_.size() - at_);
    result.bytes.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + take));
    at_ += take;
    return result;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<machine::ReadableFile> readable_bytes(std::vector<std::uint8_t> bytes) {
  return std::make_unique<FetchedReadable>(std::move(bytes));
}

WebHost::WebHost(const WebSettings& settings)
    : start_time_(settings.start_time),
      sample_rate_hz_(settings.sample_rate_hz),
      tone_(settings.sample_rate_hz),
      live_from_cycle_(std::max<std::int64_t>(0, settings.live_from_cycle)),
      lead_(settings.sound_lead != nullptr ? *settings.sound_lead : own_lead_),
      last_yield_ms_(page::now_ms()) {
  lead_.begin_run(sample_rate_hz_);
}

void WebHost::check_stop() {
  if (page::stop_requested()) throw RunStopped{};
}

void WebHost::advance_to(std::int64_t cycle) {
  check_stop();
  if (cycle <= now_) return;
  // The screen as it stands now is the one seen from this moment until the next.
  if (cycle > live_from_cycle_) snapshot(std::max(now_, live_from_cycle_), cycle);
  if (sound_finished_) {
    now_ = cycle;
    return;
  }
  for (std::int64_t at = now_; at < cycle;) {
    at = std::min(cycle, at + kRenderStepCycles);
    tone_.render_until(at, samples_);
    now_ = at;
    if (live()) {
      pace();
    } else if (page::now_ms() - last_yield_ms_ >= kYieldEveryMs) {
      send_sound();  // drops what is not to be heard
      page::yield();
      last_yield_ms_ = page::now_ms();
      check_stop();
    }
  }
}

void WebHost::speaker(const machine::SpeakerEvent& event) {
  if (!sound_finished_) tone_.add(event);
}

void WebHost::send_sound() {
  const std::int64_t heard_from = machine::sample_at_or_after(live_from_cycle_, sample_rate_hz_);
  const auto skip = static_cast<std::size_t>(std::clamp<std::int64_t>(
      heard_from - first_unsent_sample_, 0, static_cast<std::int64_t>(samples_.size())));
  page::send_sound(std::span(samples_).subspan(skip),
                   first_unsent_sample_ + static_cast<std::int64_t>(skip));
  first_unsent_sample_ += static_cast<std::int64_t>(samples_.size());
  samples_.clear();
}

void WebHost::pace() {
  if (samples_.size() >= kMessageSamples) send_sound();
  lead_.ask_at_least(page::lead_wanted_ms());
  const std::int64_t playhead = page::playhead_sample();
  const std::int64_t made = first_unsent_sample_ + static_cast<std::int64_t>(samples_.size());
  if (playhead < 0) {
    // Not started: the worklet starts once it holds the first lead, however far the lead has
    // grown, so that a run that starts (a seek) is heard as soon as ever.
    if (made - machine::sample_at_or_after(live_from_cycle_, sample_rate_hz_) <
        lead_.first_lead_samples())
      return;
    send_sound();
    page::wait_for_playhead(0);
    check_stop();
    return;
  }
  if (made < playhead) {
    // The page has not been running (a hidden tab the browser throttled): the sound went on
    // without us. What should have been heard meanwhile is not played late; the run goes on
    // flat out, unheard and unseen, to just ahead of where the sound is now.
    const std::int64_t resume_sample = playhead + sample_rate_hz_ / kCatchUpDivisor;
    live_from_cycle_ = machine::cycle_of_sample(resume_sample, sample_rate_hz_);
    lead_.caught_up(page::now_ms());
    return;
  }
  const std::int64_t wanted_ahead = lead_.lead_samples() + kSliceSamples;
  if (made - playhead <= wanted_ahead) return;
  send_sound();
  page::wait_for_playhead(made - wanted_ahead);
  check_stop();
  const auto playhead_now = static_cast<std::int64_t>(page::playhead_now_sample());
  tell(lead_.woke(page::shortfalls(), playhead_now, made - playhead_now, page::now_ms()));
}

void WebHost::tell(LeadChange change) {
  switch (change) {
    case LeadChange::none: return;
    case LeadChange::grew:
      page::log_line("the sound ran short; it is made " + std::to_string(lead_.lead_ms()) +
                     " ms ahead from now on");
      break;
    case LeadChange::shortfall:
      page::log_line("the sound ran short, made " + std::to_string(lead_.lead_ms()) + " ms ahead");
      return;
    case LeadChange::shrank: break;
  }
  page::sound_lead_changed(lead_.lead_ms());
}

machine::OpenResult WebHost::open_for_reading(std::string_view name) {
  page::FetchedFile fetched = page::fetch_file(name);
  check_stop();
  machine::OpenResult result;
  if (fetched.found) {
    result.file = readable_bytes(std::move(fetched.bytes));
  } else {
    // A static server tells only found or not; one that refuses says so.
    result.failure = fetched.status == 401 || fetched.status == 403
                         ? machine::OpenFailure::access_denied
                         : machine::OpenFailure::not_found;
  }
  return result;
}

void WebHost::write_stdout(std::string_view bytes) { page::log_line(bytes); }

void WebHost::report_line(std::string_view line) { page::log_line(line); }

void WebHost::wait_for_key() {
  // The exit sequence has cut the sound by now; what is left plays out, and the screen with
  // the report on it, which comes due with the sound's end, is shown before the wait begins:
  // a key pressed before the report was seen does not end it.
  live_from_cycle_ = std::min(live_from_cycle_, now_);
  snapshot(now_, now_ + kFrameCycles);
  finish_sound();
  page::wait_for_sound_end();
  check_stop();
  page::wait_for_key();
  check_stop();
}

void WebHost::finish() {
  live_from_cycle_ = std::min(live_from_cycle_, now_);
  snapshot(now_, now_ + kFrameCycles);
  finish_sound();
  page::wait_for_sound_end();
  check_stop();
}

void WebHost::finish_sound() {
  if (sound_finished_) return;
  sound_finished_ = true;
  tone_.finish(now_, samples_);
  send_sound();
  page::end_sound(first_unsent_sample_);
}

void WebHost::snapshot(std::int64_t moment, std::int64_t until_cycle) {
  if (screen_ == nullptr) return;
  const std::uint64_t version = screen_->version();
  if (snapshot_version_ == version) return;
  if (too_short_to_see(last_snapshot_cycle_, moment, until_cycle)) {
    if (!unseen_since_snapshot_) page::screen_unseen(moment);
    unseen_since_snapshot_ = true;
    return;
  }
  unseen_since_snapshot_ = false;
  snapshot_version_ = version;
  last_snapshot_cycle_ = moment;
  machine::ScreenPicture shown = screen_->picture(true);
  std::vector<std::uint8_t> hidden_rgb;
  if (may_blink(shown)) {
    machine::ScreenPicture hidden = screen_->picture(false);
    if (!same_bytes(hidden.rgb, shown.rgb)) hidden_rgb = std::move(hidden.rgb);
  }
  const bool blinks = !hidden_rgb.empty();
  // A new version that looks the same (a colour set to what it was, a point drawn over
  // itself) is no new picture: the one on the page stands on.
  if (same_bytes(shown.rgb, sent_rgb_) && same_bytes(hidden_rgb, sent_hidden_rgb_)) return;
  to_rgba(shown.rgb, rgba_);
  if (blinks) to_rgba(hidden_rgb, blinked_rgba_);
  page::send_picture(moment, shown.width, shown.height, rgba_.data(),
                     blinks ? blinked_rgba_.data() : nullptr);
  sent_rgb_ = std::move(shown.rgb);
  sent_hidden_rgb_ = std::move(hidden_rgb);
}

}  // namespace quib::platform
