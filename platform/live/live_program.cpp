#include "platform/live/live_program.h"

#include <SDL.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/screen/display.h"
#include "platform/live/audio_pacer.h"
#include "platform/live/clock_pacer.h"
#include "platform/live/console_streams.h"
#include "platform/live/end_signals.h"
#include "platform/live/frame_queue.h"
#include "platform/live/live_host.h"
#include "platform/live/presenter.h"
#include "platform/live/simulation.h"
#include "platform/live/sound_library_messages.h"
#include "platform/live/survey_thread.h"
#include "platform/live/thread_usage.h"
#include "platform/live/time_units.h"
#include "platform/live/transport.h"
#include "platform/live/wakeup.h"
#include "platform/live/window.h"
#include "platform/time_of_day.h"

namespace quib::platform {

namespace {

// Larger than any screen picture (720 x 400 x 3 bytes).
constexpr int kPictureHeapBytes = 4 << 20;
// A closing SDL sound device is waited for this long; a sound server that has stopped
// answering would hold it for ever.
constexpr std::int64_t kSoundCloseNs = 250 * kNanosPerMilli;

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

}  // namespace

LiveRun run_live_program(const LiveProgram& live_program) {
  const std::int64_t start_ns = monotonic_ns();
  // This thread may have run other things before (a benchmark runs one show after another).
  const double window_cpu_before_s = thread_cpu_s();
  const std::int64_t window_sleeps_before = thread_sleeps();
  const std::string program(machine::module_name(live_program.build));
  const EndSignals signals(program);
  // Screen pictures are allocated and freed all the time; kept in the heap rather than mapped
  // and unmapped each time, they cost no page faults, which would wait on the graphics
  // driver's threads for the process's memory map and hold up the sound.
  ::mallopt(M_MMAP_THRESHOLD, kPictureHeapBytes);
  ::mallopt(M_TRIM_THRESHOLD, 4 * kPictureHeapBytes);
  LiveRun result;

  LiveSettings settings;
  settings.program = program;
  settings.start_time = local_time_of_day();
  const bool streams_are_console = live_program.console == Console::standard_streams;
  settings.stdout_redirected = streams_are_console && counts_as_redirected(STDOUT_FILENO);
  settings.stdin_redirected = streams_are_console && counts_as_redirected(STDIN_FILENO);
  ::signal(SIGPIPE, SIG_IGN);  // a redirected output whose reader has gone is not an error

  keep_x_errors_from_ending_the_program(&EndSignals::on_display_lost);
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
  constexpr machine::PixelSize text = machine::kTextPictureSize;
  const std::size_t blank_bytes = std::size_t{text.width} * text.height * 3;
  (void)window->show(
      machine::ScreenPicture{text.width, text.height, std::vector<std::uint8_t>(blank_bytes, 0)});
  result.first_frame_ms = static_cast<double>(monotonic_ns() - start_ns) / kNanosPerMilli;

  // On the heap: a sound device that cannot be closed keeps calling back into both.
  auto wakeup = std::make_unique<Wakeup>();
  std::unique_ptr<Pacer> pacer;
  AudioPacer* sound_device = nullptr;
  // An end signal or the window's close ends a wait for the sound server: the show then runs
  // silent, and ends at once.
  const auto ending = [] {
    if (EndSignals::signalled()) return true;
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
    SurveyThread survey(live_program, settings, transport);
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
      EndSignals::say_display_lost();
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
