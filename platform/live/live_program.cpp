#include "platform/live/live_program.h"

#include <SDL.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <thread>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "machine/time_base.h"
#include "platform/end_cleanup.h"
#include "platform/live/audio_pacer.h"
#include "platform/live/captures.h"
#include "platform/live/clock_pacer.h"
#include "platform/live/console_streams.h"
#include "platform/live/live_host.h"
#include "platform/live/sound_library_messages.h"
#include "platform/live/time_units.h"
#include "platform/live/transport.h"
#include "platform/live/transport_keys.h"
#include "platform/live/user_folders.h"
#include "platform/live/window.h"
#include "platform/show_survey.h"
#include "platform/time_of_day.h"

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
// Larger than any screen picture (720 x 400 x 3 bytes).
constexpr int kPictureHeapBytes = 4 << 20;
// The window's thread looks for new pictures at least once a display frame. The simulation
// never wakes it: anything it did to wake the window's thread could make it wait on the
// display connection, and the sound must never wait on the picture.

// A closing SDL sound device is waited for this long; a sound server that has stopped
// answering would hold it for ever.
constexpr std::int64_t kSoundCloseNs = 250 * kNanosPerMilli;
// When the display connection is lost, the simulation's end (with an open recording
// finished) is waited for this long at most.
constexpr std::int64_t kLostDisplayWaitNs = 2 * kNanosPerSecond;

// The live host that the end signals and a lost display end; set while the program runs.
std::atomic<LiveHost*> running_host{nullptr};
// An end signal that came before the host was there.
std::atomic<bool> end_signalled{false};
// The simulation thread has ended, the exit sequence and the host's finish done.
std::atomic<bool> simulation_ended{false};
// The program's name, for the line said when the display is lost.
char lost_display_line[64] = "the connection to the display was lost\n";

sigset_t end_signal_set() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : kEndSignals) sigaddset(&signals, signal_number);
  return signals;
}

void on_end_signal(int) {
  end_signalled.store(true);
  if (LiveHost* host = running_host.load()) host->request_close();
}

void say(std::string_view program, std::string_view text) {
  write_all(STDERR_FILENO, std::string(program) + ": " + std::string(text) + "\n");
}

// Xlib cannot go on without its connection: the program ends as it would on a signal, so that
// an open recording is finished, and then with code 1.
void on_display_lost() {
  if (LiveHost* host = running_host.load()) {
    host->request_close();
    const std::int64_t deadline = monotonic_ns() + kLostDisplayWaitNs;
    while (!simulation_ended.load() && monotonic_ns() < deadline)
      sleep_until_ns(monotonic_ns() + kNanosPerMilli);
  }
  write_all(STDERR_FILENO, lost_display_line);
}

// Without a display SDL falls back to drivers that show nothing; those count only when asked
// for by name.
bool shows_nothing_unasked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return true;
  const std::string name(driver);
  if (name != "offscreen" && name != "dummy" && name != "evdev") return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked == nullptr || SDL_strcasecmp(asked, driver) != 0;
}

bool is_modifier(SDL_Keycode key) {
  return (key >= SDLK_LCTRL && key <= SDLK_RGUI) || key == SDLK_CAPSLOCK ||
         key == SDLK_NUMLOCKCLEAR || key == SDLK_SCROLLLOCK || key == SDLK_MODE;
}

double thread_cpu_s() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / kNanosPerSecond;
}

std::int64_t thread_sleeps() {
  rusage use{};
  ::getrusage(RUSAGE_THREAD, &use);
  return use.ru_nvcsw;
}

// The simulation thread's part: the program on the machine, then its end.
struct Simulation {
  Simulation(LiveHost& h, const LiveProgram& p) : host(h), program(p) {}

  LiveHost& host;
  const LiveProgram& program;
  std::atomic<bool> done{false};
  std::string failure;  // why the program could not run to its end, if it could not
  double cpu_s = 0.0;
  std::int64_t sleeps = 0;

  void run() {
    // The simulation feeds the sound device, which must never run dry: it asks for the
    // priority of a sound thread (granted where the system allows it, else ignored).
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    try {
      // A seek drops the machine and runs the program again from its start.
      while (true) {
        try {
          run_once();
          break;
        } catch (const SeekRequested&) {
          host.begin_replay();
        }
      }
    } catch (const machine::NotAvailableYet& e) {
      failure = std::string("the machine layer does not have ") + e.what() + " yet";
    } catch (const std::exception& e) {
      failure = e.what();
    }
    cpu_s = thread_cpu_s();
    sleeps = thread_sleeps();
    done.store(true);
    simulation_ended.store(true);
    wake_the_window();
  }

  void run_once() {
    machine::Machine m(host, program.build);
    machine::Operations ops(m);
    try {
      machine::run_program(ops, program.script);
    } catch (const HostClosed&) {
      // Told to end: the script is unwound, and the program ends as end_program ends it.
      machine::screen::run_exit_sequence(m, 0);
    }
    host.finish();
  }

  // Once the program has ended nothing waits on the sound any more, and the window's thread,
  // which sleeps long while paused, may be woken through the display.
  static void wake_the_window() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
  }
};

// The run in virtual time that tells the window the scenes and the length, on a thread of its
// own at the lowest priority, so that it holds up neither the first picture nor the sound.
class Survey {
 public:
  Survey(const LiveProgram& program, const LiveSettings& settings, Transport& transport)
      : thread_([this, &program, settings, &transport] {
          // The end signals are for the window's thread.
          const sigset_t blocked = end_signal_set();
          ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
          SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
          SurveyInputs inputs;
          inputs.build = program.build;
          inputs.script = program.script;
          inputs.start_time = settings.start_time;
          inputs.stdout_redirected = settings.stdout_redirected;
          auto survey = survey_show(inputs, &stop_);
          if (survey) transport.learn(std::move(*survey));
        }) {}
  ~Survey() {
    stop_.store(true);
    thread_.join();
  }
  Survey(const Survey&) = delete;
  Survey& operator=(const Survey&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The window thread's part: events, host keys, and the picture of the moment being heard.
class Presenter {
 public:
  Presenter(Window& window, LiveHost& host, Pacer& pacer, FrameQueue& frames,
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

  // Whether the connection to the display was lost (the program then ends with code 1).
  bool display_lost() const { return display_lost_; }
  std::int64_t frames_shown() const { return frames_shown_; }

  void run(const std::atomic<bool>& simulation_done) {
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

 private:
  void act(TransportAction action) {
    if (action == TransportAction::toggle_pause) {
      paused_ = !paused_;
      pacer_.set_paused(paused_);
      if (current_ && current_->blinked) redraw_ = true;
      retitle();
      return;
    }
    const std::int64_t position = host_.seeking() ? sought_tick_ : playhead_tick();
    const auto length = transport_.length_cycles();
    const bool by_scene = action == TransportAction::next_scene ||
                          action == TransportAction::previous_scene;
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

  std::int64_t playhead_tick() const {
    return pacer_.playhead_cycles() / machine::kPlayerTickCycles;
  }

  void retitle() {
    const std::int64_t at =
        host_.seeking() ? machine::cycles_of_ticks(sought_tick_) : pacer_.playhead_cycles();
    std::string title = transport_.title(at, paused_);
    if (title != title_) {
      title_ = std::move(title);
      window_.set_title(title_);
    }
  }

  // The first picture after a seek is on the window: how long that took.
  void seek_done() {
    seek_shown_ = false;
    const double ms = static_cast<double>(monotonic_ns() - seek_requested_ns_) / kNanosPerMilli;
    seeks_.count += 1;
    seeks_.last_ms = ms;
    seeks_.max_ms = std::max(seeks_.max_ms, ms);
    seeks_.each_ms.push_back(ms);
    seek_requested_ns_ = 0;
  }

  void take_due() {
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
    if (current_ && current_->blinked && !paused_ && blink_hidden() != shown_hidden_)
      redraw_ = true;
  }

  bool blink_hidden() const { return (monotonic_ns() - start_ns_) / kBlinkHalfCycleNs % 2 == 1; }

  void present() {
    // Paused, blinking text stands in its visible phase, as a still of the screen shows it.
    shown_hidden_ = current_->blinked && !paused_ && blink_hidden();
    // A display that cannot take the frame yet is given it again a frame later.
    redraw_ = !window_.show(shown_hidden_ ? *current_->blinked : current_->shown);
    if (!redraw_) ++frames_shown_;
    last_present_ns_ = monotonic_ns();
  }

  // How long to sleep: until the next picture is due, the blink turns, or a frame may be
  // presented again, and a display frame at most.
  std::int64_t sleep_ns(bool ending) const {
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

  void wait(bool ending) {
    SDL_Event event{};
    const std::int64_t sleep = sleep_ns(ending);
    bool got = false;
    if (sleep > 0)
      got = SDL_WaitEventTimeout(&event, static_cast<int>((sleep + kNanosPerMilli - 1) / kNanosPerMilli)) == 1;
    else
      got = SDL_PollEvent(&event) == 1;
    while (got) {
      handle(event);
      got = SDL_PollEvent(&event) == 1;
    }
  }

  void handle(const SDL_Event& event) {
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
      default:
        break;
    }
  }

  void key(const SDL_Keysym& k) {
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

  void screenshot() {
    if (!current_) return;
    try {
      const SavedScreenshot saved = save_screenshot(
          shown_hidden_ ? *current_->blinked : current_->shown, user_folder(UserFolder::pictures),
          program_);
      say(program_, "screenshot saved in " + saved.picture.string() + " (4:3: " +
                        saved.four_by_three.string() + ")");
    } catch (const std::exception& e) {
      say(program_, std::string("cannot save the screenshot: ") + e.what());
    }
  }

  Window& window_;
  LiveHost& host_;
  Pacer& pacer_;
  FrameQueue& frames_;
  std::string program_;
  Transport& transport_;
  SeekStats& seeks_;
  bool paused_ = false;
  std::string title_;
  std::int64_t sought_tick_ = 0;
  std::int64_t seek_requested_ns_ = 0;  // 0 once its first picture is shown
  bool seek_shown_ = false;
  std::optional<TransportAction> deferred_;  // a scene jump asked for before the scenes were known
  const std::int64_t frame_spacing_ns_;
  const std::int64_t start_ns_;
  std::optional<Snapshot> current_;
  bool redraw_ = false;
  bool shown_hidden_ = false;
  bool hidden_ = false;
  bool display_lost_ = false;
  std::int64_t frames_shown_ = 0;
  std::int64_t last_present_ns_ = 0;
};

// The end signals (SIGINT, SIGTERM, SIGHUP as the terminal closes, SIGQUIT) end the program
// through the exit sequence, from the first moment of the run: one that comes while SDL and
// the window start up ends the program as soon as its simulation runs. They are taken on the
// window's thread only, and the simulation thread never sees them. SIGXFSZ is ignored: past a
// file size limit a recording's write fails, and the recording stops with the reason.
class EndSignals {
 public:
  EndSignals() {
    end_signalled.store(false);
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
      ::sigaction(kEndSignals[i], &action, &old_[i]);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGXFSZ, &ignored, &old_file_size_);
  }
  ~EndSignals() {
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
      ::sigaction(kEndSignals[i], &old_[i], nullptr);
    ::sigaction(SIGXFSZ, &old_file_size_, nullptr);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // From now on the signals end `host`, as does one that has already come.
  static void end_through(LiveHost& host) {
    running_host.store(&host);
    if (end_signalled.load()) host.request_close();
  }
  static void host_gone() { running_host.store(nullptr); }

  // Starts a thread with the end signals blocked in it.
  template <class Body>
  static std::thread thread_without_them(Body body) {
    const sigset_t blocked = end_signal_set();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old);
    std::thread t(std::move(body));
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
  }

 private:
  struct sigaction old_[std::size(kEndSignals)] {};
  struct sigaction old_file_size_ {};
};

}  // namespace

LiveRun run_live_program(const LiveProgram& live_program) {
  const std::int64_t start_ns = monotonic_ns();
  // This thread may have run other things before (a benchmark runs one show after another).
  const double window_cpu_before_s = thread_cpu_s();
  const std::int64_t window_sleeps_before = thread_sleeps();
  const EndSignals signals;
  // Screen pictures are allocated and freed all the time; kept in the heap rather than mapped
  // and unmapped each time, they cost no page faults, which would wait on the graphics
  // driver's threads for the process's memory map and hold up the sound.
  ::mallopt(M_MMAP_THRESHOLD, kPictureHeapBytes);
  ::mallopt(M_TRIM_THRESHOLD, 4 * kPictureHeapBytes);
  LiveRun result;
  const std::string program(machine::module_name(live_program.build));
  std::snprintf(lost_display_line, sizeof lost_display_line,
                "%s: the connection to the display was lost\n", program.c_str());
  simulation_ended.store(false);

  LiveSettings settings;
  settings.program = program;
  settings.start_time = local_time_of_day();
  const bool streams_are_console = live_program.console == Console::standard_streams;
  settings.stdout_redirected = streams_are_console && counts_as_redirected(STDOUT_FILENO);
  settings.stdin_redirected = streams_are_console && counts_as_redirected(STDIN_FILENO);
  ::signal(SIGPIPE, SIG_IGN);  // a redirected output whose reader has gone is not an error

  keep_x_errors_from_ending_the_program(on_display_lost);
  keep_sound_library_messages_quiet();
  set_window_class(live_program.app_id);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program.c_str());
  std::string why_not;
  std::unique_ptr<Window> window;
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    why_not = SDL_GetError();
  else if (shows_nothing_unasked())
    why_not = "no X11 or Wayland display found";
  else
    window = Window::open(program, why_not);
  if (window) window->set_icon(live_program.icon);
  if (!window) {
    say(program, "no display to open the window on (" + why_not +
                     "); quib-render runs the show without one");
    SDL_Quit();
    result.exit_code = 1;
    return result;
  }
  // The PC's screen before the program touches it: 80 x 25 text, blank.
  (void)window->show(machine::ScreenPicture{720, 400, std::vector<std::uint8_t>(720 * 400 * 3, 0)});
  result.first_frame_ms = static_cast<double>(monotonic_ns() - start_ns) / kNanosPerMilli;

  // On the heap: a sound device that cannot be closed keeps calling back into both.
  auto wakeup = std::make_unique<Wakeup>();
  std::unique_ptr<Pacer> pacer;
  AudioPacer* sound_device = nullptr;
  // An end signal or the window's close ends a wait for the sound server: the show then runs
  // silent, and ends at once.
  const auto ending = [] {
    if (end_signalled.load()) return true;
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
  };
  if (auto audio = AudioPacer::open(*wakeup, program, ending, why_not)) {
    sound_device = audio.get();
    pacer = std::move(audio);
  } else {
    if (!ending()) say(program, "no sound device (" + why_not + "); the show runs silent");
    pacer = std::make_unique<ClockPacer>();
    result.silent = true;
  }

  {
    FrameQueue frames;
    LiveHost host(settings, *pacer, frames, *wakeup);
    Transport transport(program);
    Presenter presenter(*window, host, *pacer, frames, program, transport, result.seeks);
    Simulation simulation(host, live_program);
    Survey survey(live_program, settings, transport);
    EndSignals::end_through(host);
    std::thread simulation_thread =
        EndSignals::thread_without_them([&simulation] { simulation.run(); });
    presenter.run(simulation.done);
    simulation_thread.join();
    EndSignals::host_gone();
    result.window_cpu_s = thread_cpu_s() - window_cpu_before_s;
    result.simulation_cpu_s = simulation.cpu_s;
    result.window_sleeps = thread_sleeps() - window_sleeps_before;
    result.frames_shown = presenter.frames_shown();
    result.simulation_sleeps = simulation.sleeps;
    if (!simulation.failure.empty()) {
      say(program, simulation.failure);
      result.exit_code = 1;
    }
    if (presenter.display_lost()) {
      write_all(STDERR_FILENO, lost_display_line);
      result.exit_code = 1;
    }
  }
  result.wall_s = static_cast<double>(monotonic_ns() - start_ns) / kNanosPerSecond;
  result.sound = pacer->stats();
  if (sound_device != nullptr && !sound_device->close_within(kSoundCloseNs)) {
    // SDL's sound thread still waits on the sound server, and calls back into the pacer when
    // it answers: both stay, and SDL is not quit, which would wait for that thread again.
    (void)pacer.release();
    (void)wakeup.release();
    window.reset();
  } else {
    pacer.reset();
    window.reset();
    SDL_Quit();
  }

  if (result.sound.shortfalls > 0)
    say(program, "the sound ran short " + std::to_string(result.sound.shortfalls) +
                     " times and was filled with silence; from then on up to " +
                     std::to_string(static_cast<int>(result.sound.lead_most_ms + 0.5)) +
                     " ms of it was made ahead");
  return result;
}

}  // namespace quib::platform
