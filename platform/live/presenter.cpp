#include "platform/live/presenter.h"

#include <algorithm>
#include <utility>

#include "machine/time_base.h"
#include "platform/live/captures.h"
#include "platform/live/console_streams.h"
#include "platform/live/time_units.h"
#include "platform/live/transport_keys.h"
#include "platform/live/user_folders.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

namespace {

// Blinking text: about twice a second, half the cycle visible and half hidden (32 frames of
// the 70 Hz text display for the whole cycle).
constexpr std::int64_t kBlinkHalfCycleNs = 228 * kNanosPerMilli;
// While the program is ending, the window's thread looks this often for the simulation's end.
constexpr std::int64_t kEndingCheckNs = 10 * kNanosPerMilli;
// Paused, the window's thread wakes this seldom unless an event comes (the simulation sends
// one as it begins to end).
constexpr std::int64_t kPausedWakeNs = 1000 * kNanosPerMilli;

bool is_modifier(SDL_Keycode key) {
  return (key >= SDLK_LCTRL && key <= SDLK_RGUI) || key == SDLK_CAPSLOCK ||
         key == SDLK_NUMLOCKCLEAR || key == SDLK_SCROLLLOCK || key == SDLK_MODE;
}

}  // namespace

Presenter::Presenter(Window& window, LiveHost& host, Pacer& pacer, FrameQueue& frames,
                     std::string_view program, Transport& transport, SeekStats& seeks)
    : window_(window),
      host_(host),
      pacer_(pacer),
      frames_(frames),
      program_(program),
      transport_(transport),
      seeks_(seeks),
      frame_spacing_ns_(kNanosPerSecond / std::max(1, window.refresh_hz())),
      start_ns_(monotonic_ns()) {}

void Presenter::run(const std::atomic<bool>& simulation_done) {
  while (true) {
    wait(simulation_done.load());
    if (host_.closing() && paused_) {
      // Ending, nothing waits for the viewer any more.
      paused_ = false;
      pacer_.set_paused(false);
    }
    if (host_.closing() && !hidden_) {
      // The window goes at once; the rest of the end happens out of sight.
      window_.hide();
      hidden_ = true;
    }
    if (simulation_done.load()) {
      if (!hidden_) take_due();
      if (redraw_ && current_) present();
      return;
    }
    if (!hidden_) {
      take_due();
      if (redraw_ && current_ && monotonic_ns() - last_present_ns_ >= frame_spacing_ns_) present();
      if (seek_shown_) seek_done();
      if (deferred_ && transport_.length_cycles()) act(*std::exchange(deferred_, std::nullopt));
      retitle();
    }
  }
}

void Presenter::act(TransportAction action) {
  if (action == TransportAction::toggle_pause) {
    paused_ = !paused_;
    pacer_.set_paused(paused_);
    if (current_ && current_->blinked) redraw_ = true;
    retitle();
    return;
  }
  const std::int64_t position = host_.seeking() ? sought_tick_ : playhead_tick();
  const auto length = transport_.length_cycles();
  const bool by_scene =
      action == TransportAction::next_scene || action == TransportAction::previous_scene;
  if (by_scene && !length) {
    // The scenes are not known yet (the survey takes a moment): the jump waits for them.
    deferred_ = action;
    return;
  }
  const auto target =
      jump_target(action, position, transport_.scenes(),
                  length ? std::optional(*length / machine::kPlayerTickCycles) : std::nullopt);
  if (!target) return;
  sought_tick_ = *target;
  seek_requested_ns_ = monotonic_ns();
  seek_shown_ = false;
  host_.request_seek(*target);
  retitle();
}

std::int64_t Presenter::playhead_tick() const {
  return pacer_.playhead_cycles() / machine::kPlayerTickCycles;
}

void Presenter::retitle() {
  const std::int64_t at =
      host_.seeking() ? machine::cycles_of_ticks(sought_tick_) : pacer_.playhead_cycles();
  std::string title = transport_.title(at, paused_);
  if (title != title_) {
    title_ = std::move(title);
    window_.set_title(title_);
  }
}

// The first picture after a seek is on the window: how long that took.
void Presenter::seek_done() {
  seek_shown_ = false;
  const double ms = static_cast<double>(monotonic_ns() - seek_requested_ns_) / kNanosPerMilli;
  seeks_.count += 1;
  seeks_.last_ms = ms;
  seeks_.max_ms = std::max(seeks_.max_ms, ms);
  seeks_.each_ms.push_back(ms);
  seek_requested_ns_ = 0;
}

void Presenter::take_due() {
  const bool after_seek = seek_requested_ns_ != 0 && !host_.seeking();
  if (auto due = frames_.take_due(pacer_.playhead_cycles())) {
    if (after_seek) {
      seek_shown_ = true;
      redraw_ = true;  // drawn at once, however soon after the last picture
      last_present_ns_ = 0;
    }
    // A picture no different from the one on the window needs no new frame.
    const bool same = current_ && due->shown.width == current_->shown.width &&
                      due->shown.rgb == current_->shown.rgb &&
                      due->blinked.has_value() == current_->blinked.has_value() &&
                      (!due->blinked || due->blinked->rgb == current_->blinked->rgb);
    current_ = std::move(due);
    if (!same) redraw_ = true;
  }
  if (current_ && current_->blinked && !paused_ && blink_hidden() != shown_hidden_) redraw_ = true;
}

bool Presenter::blink_hidden() const {
  return (monotonic_ns() - start_ns_) / kBlinkHalfCycleNs % 2 == 1;
}

void Presenter::present() {
  // Paused, blinking text stands in its visible phase, as a still of the screen shows it.
  shown_hidden_ = current_->blinked && !paused_ && blink_hidden();
  // A display that cannot take the frame yet is given it again a frame later.
  redraw_ = !window_.show(shown_hidden_ ? *current_->blinked : current_->shown);
  if (!redraw_) ++frames_shown_;
  last_present_ns_ = monotonic_ns();
}

// How long to sleep: until the next picture is due, the blink turns, or a frame may be
// presented again, and a display frame at most. While the program runs nothing else wakes
// this thread for a picture: anything the simulation did to wake it could make the
// simulation wait on the display connection, and the sound must never wait on the picture.
std::int64_t Presenter::sleep_ns(bool ending) const {
  if (ending) return 0;
  if (host_.closing()) return kEndingCheckNs;
  // Paused, with no seek on its way to the window, nothing changes until a key comes.
  if (paused_ && seek_requested_ns_ == 0 && !redraw_) return kPausedWakeNs;
  std::int64_t sleep = frame_spacing_ns_;
  auto sooner = [&sleep](std::int64_t ns) { sleep = std::min(sleep, ns); };
  const std::int64_t now = monotonic_ns();
  if (redraw_) sooner(last_present_ns_ + frame_spacing_ns_ - now);
  if (const auto next = frames_.next_cycle())
    sooner(ns_of_cycles(std::max<std::int64_t>(0, *next - pacer_.playhead_cycles())));
  if (current_ && current_->blinked && !paused_)
    sooner(kBlinkHalfCycleNs - (now - start_ns_) % kBlinkHalfCycleNs);
  return sleep;
}

void Presenter::wait(bool ending) {
  SDL_Event event{};
  const std::int64_t sleep = sleep_ns(ending);
  bool got = false;
  if (sleep > 0)
    got = SDL_WaitEventTimeout(
              &event, static_cast<int>((sleep + kNanosPerMilli - 1) / kNanosPerMilli)) == 1;
  else
    got = SDL_PollEvent(&event) == 1;
  while (got) {
    handle(event);
    got = SDL_PollEvent(&event) == 1;
  }
}

void Presenter::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // A Wayland compositor that has gone away is told as a close too.
      if (window_.connection_lost()) display_lost_ = true;
      host_.request_close();
      break;
    case SDL_SYSWMEVENT:
      // Another client destroyed the window: as good as closed.
      if (window_.destroyed_by(event)) host_.request_close();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        window_.repaint_all();
        redraw_ = true;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      window_.repaint_all();
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      if (event.key.repeat == 0) key(event.key.keysym);
      break;
    default: break;
  }
}

void Presenter::key(const SDL_Keysym& k) {
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  const bool alt = (k.mod & KMOD_ALT) != 0;
  if (k.sym == SDLK_F11 || (alt && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER))) {
    window_.toggle_fullscreen();
    window_.repaint_all();
    redraw_ = true;
  } else if (ctrl && k.sym == SDLK_F5) {
    screenshot();
  } else if (ctrl && k.sym == SDLK_F6) {
    host_.toggle_recording();
  } else if (const auto action = transport_action_of(k)) {
    act(*action);
  } else if (!is_modifier(k.sym)) {
    host_.key_pressed();
  }
}

void Presenter::screenshot() {
  if (!current_) return;
  try {
    const SavedScreenshot saved =
        save_screenshot(shown_hidden_ ? *current_->blinked : current_->shown,
                        user_folder(UserFolder::pictures), program_);
    say(program_, "screenshot saved in " + saved.picture.string() +
                      " (4:3: " + saved.four_by_three.string() + ")");
  } catch (const std::exception& e) {
    say(program_, std::string("cannot save the screenshot: ") + e.what());
  }
}

}  // namespace quib::platform
