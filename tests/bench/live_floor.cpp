/*
 * Shows generated pictures on the calling thread while a second thread plays silence, and reports
 * the processor time and sleeps of the whole process meanwhile. Both are differences of two
 * process_use readings, one taken once window and sound are open, one after the silence thread is
 * joined, so opening and closing are not counted. A failed opening returns early with ran still
 * false.
 */
#include "live_floor.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "machine/time_base.h"
#include "platform/live/audio_pacer.h"
#include "platform/live/wakeup.h"
#include "platform/live/window.h"

namespace quib::bench {

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 400;
constexpr std::int64_t kSoundCloseNs = 250 * platform::kNanosPerMilli;

struct Use {
  double cpu_s = 0.0;
  std::int64_t sleeps = 0;
};

Use process_use() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return {static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
              static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6,
          use.ru_nvcsw};
}

// Picture `n`: grey bands that move down a row each frame, so that every row of every frame
// is new, as a whole new picture of the show's is.
machine::ScreenPicture picture(std::int64_t n) {
  machine::ScreenPicture p{kPictureWidth, kPictureHeight,
                           std::vector<std::uint8_t>(kPictureWidth * kPictureHeight * 3)};
  // The cast keeps values modulo 256, so the bands repeat every 16 rows: in picture 0 row 17 gets
  // 272 - 256 = 16, in picture 1 row 18 does.
  for (int y = 0; y < kPictureHeight; ++y)
    std::fill_n(p.rgb.begin() + static_cast<std::ptrdiff_t>(y) * kPictureWidth * 3,
                kPictureWidth * 3, static_cast<std::uint8_t>((y - n) * 16));
  return p;
}

}  // namespace

FloorRun run_live_floor(double pictures_per_s, double seconds) {
  FloorRun run;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    run.why_not = SDL_GetError();
    return run;
  }
  auto window = platform::Window::open("floor", run.why_not);
  if (!window) {
    SDL_Quit();
    return run;
  }
  auto wakeup = std::make_unique<platform::Wakeup>();
  auto sound = platform::AudioPacer::open(
      *wakeup, "floor", [] { return false; }, run.why_not);
  if (!sound) {
    window.reset();
    SDL_Quit();
    return run;
  }

  const Use before = process_use();
  const std::int64_t start_ns = platform::monotonic_ns();
  std::atomic<bool> stop{false};
  std::thread silence([&] {
    const std::vector<std::int16_t> buffer(platform::AudioPacer::kRequestedBufferSamples, 0);
    std::int64_t samples = 0;
    while (!stop.load()) {
      samples += static_cast<std::int64_t>(buffer.size());
      // Taken from the running total of samples, not summed from rounded buffer lengths, so
      // rounding does not build up; at 48000 Hz, 24000 samples give half of kTimerClockHz.
      sound->play(buffer, samples * machine::kTimerClockHz / sound->sample_rate_hz(), stop);
    }
  });
  const auto spacing_ns = static_cast<std::int64_t>(1e9 / pictures_per_s);
  const auto end_ns = start_ns + static_cast<std::int64_t>(seconds * 1e9);
  std::int64_t next_ns = start_ns;
  std::int64_t n = 0;
  // As the show's window thread does: a picture when one is due, events until the next.
  while (platform::monotonic_ns() < end_ns) {
    if (platform::monotonic_ns() >= next_ns) {
      if (window->show(picture(n++))) ++run.frames_shown;
      // Counted from the due time, not from now, so a late picture does not shift the later ones:
      // they follow without a wait until the schedule is met.
      next_ns += spacing_ns;
    }
    const std::int64_t wait_ns = std::max<std::int64_t>(0, next_ns - platform::monotonic_ns());
    SDL_Event event{};
    // Rounded up to whole milliseconds: 0.3 ms left waits 1, where rounding down would give 0 and
    // spin until the picture is due.
    bool got = SDL_WaitEventTimeout(&event, static_cast<int>((wait_ns + 999'999) / 1'000'000)) == 1;
    while (got) got = SDL_PollEvent(&event) == 1;
  }
  stop.store(true);
  silence.join();
  const Use after = process_use();
  run.wall_s = static_cast<double>(platform::monotonic_ns() - start_ns) / 1e9;
  run.cpu_s = after.cpu_s - before.cpu_s;
  run.sleeps = after.sleeps - before.sleeps;
  run.ran = true;

  if (!sound->close_within(kSoundCloseNs)) {
    (void)sound.release();  // a server that stopped answering holds them
    (void)wakeup.release();
    return run;
  }
  // The sound goes while the wakeup it was opened with still exists, and SDL_Quit comes after the
  // window is gone.
  sound.reset();
  window.reset();
  SDL_Quit();
  return run;
}

}  // namespace quib::bench
