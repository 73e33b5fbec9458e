// A whole live show, once, in a real window with the real sound path: how much processor time
// it takes against its length, its peak memory, how soon the first picture shows, and how
// long a tone takes from the simulation to the sound device (after the first second), and how
// often its threads sleep and wake. The CGA show runs on the X display of the environment and
// on a Wayland compositor of the benchmark's own (sway, headless, drawn by the processor), each
// with SDL's disk driver (writing to /dev/null) and through a PulseAudio server of the live
// tests' own kind (a null sink, recorded by parec as a desktop's sound card would be played)
// and through a PipeWire server of the live tests' own kind (recorded alike);
// after each, a floor program at the same place (tests/bench/live_floor.h) at the show's picture
// rate, with the show's processor time and wakeups as multiples of the floor's. Needs a display
// and the show's pictures in the current directory, for instance from the build's share
// folder: cd build/share && xvfb-run -a ../bin/bench_live (run by root, the compositor runs as
// an unprivileged user of the live tests' own, made if missing).
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include "../live/pipewire_server.h"
#include "../live/pulse_server.h"
#include "../live/wayland_session.h"
#include "../live/x_session.h"
#include "live_floor.h"
#include "programs/live/live_show.h"

namespace {

long voluntary_switches() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return use.ru_nvcsw;
}

double process_cpu_s() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Variables set for as long as it lives, then put back as they were.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& wanted) {
    for (const auto& [name, value] : wanted) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) set(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

enum class Display { x, wayland };
enum class Sound { disk, pulseaudio, pipewire };

std::string place_name(Display display, Sound sound) {
  const char* sound_name = sound == Sound::disk         ? "disk"
                           : sound == Sound::pulseaudio ? "pulseaudio"
                                                        : "pipewire";
  return std::string(display == Display::x ? "x" : "wayland") + "_" + sound_name;
}

// Where a show and its floor run: on the X display of the benchmark's environment or on a
// Wayland compositor of its own (drawn by the processor), with SDL's disk driver or a
// PulseAudio or PipeWire server of its own for the sound. Empty `why_not` once ready.
class Place {
 public:
  Place(Display display, Sound sound) {
    if (display == Display::wayland) {
      if (const auto why = quib::test::WaylandSession::unavailable()) {
        why_not = *why;
        return;
      }
      session_ = std::make_unique<quib::test::WaylandSession>();
      for (const auto& [name, value] : session_->client_environment()) environment[name] = value;
      environment["DISPLAY"] = std::nullopt;
    } else if (std::getenv("DISPLAY") == nullptr) {
      why_not = "needs an X display";
      return;
    }
    if (sound == Sound::disk) {
      environment["SDL_AUDIODRIVER"] = "disk";
      environment["SDL_DISKAUDIOFILE"] = "/dev/null";
    } else {
      if (sound == Sound::pipewire)
        server_ = std::make_unique<quib::test::PipeWireServer>();
      else
        server_ = std::make_unique<quib::test::PulseServer>();
      for (const auto& [name, value] : server_->client_environment())
        if (name != "PATH" && name != "HOME") environment[name] = value;
      environment["SDL_AUDIODRIVER"] = std::nullopt;  // the show's own choice: the server
    }
  }

  std::string why_not;
  std::map<std::string, std::optional<std::string>> environment;

 private:
  std::unique_ptr<quib::test::WaylandSession> session_;
  std::unique_ptr<quib::test::SoundServer> server_;
};

// The CGA show's figures at each place, for the floor measured after it.
struct ShowFigures {
  double cpu_percent = 0.0;
  double switches_per_s = 0.0;
  double pictures_per_s = 0.0;
};
std::map<std::string, ShowFigures> shows_measured;

void live_show(benchmark::State& state, const char* show, Display display, Sound sound) {
  for (auto _ : state) {
    state.PauseTiming();
    const Place place(display, sound);
    state.ResumeTiming();
    if (!place.why_not.empty()) {
      state.SkipWithError(place.why_not.c_str());
      return;
    }
    const ScopedEnvironment scoped(place.environment);
    const double cpu_before = process_cpu_s();
    const long switches_before = voluntary_switches();
    const quib::platform::LiveRun run = quib::programs::run_live_show(show);
    const double cpu = process_cpu_s() - cpu_before;
    const long switches = voluntary_switches() - switches_before;
    if (run.exit_code != 0 || run.silent) {
      state.SkipWithError("needs a display and a sound device");
      return;
    }
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    const auto per_s = [&](double count) { return count / run.wall_s; };
    state.counters["wall_s"] = run.wall_s;
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / run.wall_s;
    state.counters["simulation_cpu_percent"] = 100.0 * run.simulation_cpu_s / run.wall_s;
    state.counters["window_thread_cpu_percent"] = 100.0 * run.window_cpu_s / run.wall_s;
    // Each is a thread put to sleep: the sound output's, the simulation's, the window's.
    state.counters["voluntary_switches_per_s"] = per_s(static_cast<double>(switches));
    state.counters["simulation_switches_per_s"] = per_s(static_cast<double>(run.simulation_sleeps));
    state.counters["window_switches_per_s"] = per_s(static_cast<double>(run.window_sleeps));
    state.counters["other_threads_switches_per_s"] =
        per_s(static_cast<double>(switches - run.simulation_sleeps - run.window_sleeps));
    state.counters["pictures_per_s"] = per_s(static_cast<double>(run.frames_shown));
    // The most this process has held at once, over every benchmark run so far.
    state.counters["peak_rss_mb"] = static_cast<double>(use.ru_maxrss) / 1024.0;
    state.counters["first_frame_ms"] = run.first_frame_ms;
    state.counters["tone_latency_max_ms"] = run.sound.latency_max_ms;
    state.counters["tone_latency_mean_ms"] = run.sound.latency_mean_ms;
    state.counters["tones_timed"] = static_cast<double>(run.sound.latency_count);
    state.counters["shortfalls"] = static_cast<double>(run.sound.shortfalls);
    state.counters["lead_most_ms"] = run.sound.lead_most_ms;
    shows_measured[place_name(display, sound)] = {100.0 * cpu / run.wall_s,
                                                  per_s(static_cast<double>(switches)),
                                                  per_s(static_cast<double>(run.frames_shown))};
  }
}

// The floor at the same place, right after the show, at the show's picture rate: the show's
// processor time and wakeups as multiples of it.
void live_floor(benchmark::State& state, Display display, Sound sound) {
  constexpr double kFloorSeconds = 30.0;
  constexpr double kRateWithoutShow = 60.0;  // when the show was not measured first
  for (auto _ : state) {
    state.PauseTiming();
    const Place place(display, sound);
    state.ResumeTiming();
    if (!place.why_not.empty()) {
      state.SkipWithError(place.why_not.c_str());
      return;
    }
    const ScopedEnvironment scoped(place.environment);
    const auto show = shows_measured.find(place_name(display, sound));
    const double rate = show != shows_measured.end() && show->second.pictures_per_s > 0
                            ? show->second.pictures_per_s
                            : kRateWithoutShow;
    const quib::bench::FloorRun floor = quib::bench::run_live_floor(rate, kFloorSeconds);
    if (!floor.ran) {
      state.SkipWithError(floor.why_not.c_str());
      return;
    }
    const double cpu_percent = 100.0 * floor.cpu_s / floor.wall_s;
    const double switches_per_s = static_cast<double>(floor.sleeps) / floor.wall_s;
    state.counters["cpu_percent_of_a_core"] = cpu_percent;
    state.counters["voluntary_switches_per_s"] = switches_per_s;
    state.counters["pictures_per_s"] = static_cast<double>(floor.frames_shown) / floor.wall_s;
    if (show != shows_measured.end()) {
      state.counters["show_cpu_ratio"] = show->second.cpu_percent / cpu_percent;
      state.counters["show_switches_ratio"] = show->second.switches_per_s / switches_per_s;
    }
  }
}

// Each CGA show, then its floor at the same place.
BENCHMARK_CAPTURE(live_show, cga_x_disk, "cga", Display::x, Sound::disk)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_floor, x_disk, Display::x, Sound::disk)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, cga_x_pulseaudio, "cga", Display::x, Sound::pulseaudio)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_floor, x_pulseaudio, Display::x, Sound::pulseaudio)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, cga_x_pipewire, "cga", Display::x, Sound::pipewire)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_floor, x_pipewire, Display::x, Sound::pipewire)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, cga_wayland_disk, "cga", Display::wayland, Sound::disk)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_floor, wayland_disk, Display::wayland, Sound::disk)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, cga_wayland_pulseaudio, "cga", Display::wayland, Sound::pulseaudio)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_floor, wayland_pulseaudio, Display::wayland, Sound::pulseaudio)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, cga_wayland_pipewire, "cga", Display::wayland, Sound::pipewire)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_floor, wayland_pipewire, Display::wayland, Sound::pipewire)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, vga_x_disk, "vga", Display::x, Sound::disk)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

// Seeking and pausing the VGA show in its window, driven by its keys from another thread as a
// person would press them: paused at once, the start again, then scene by scene to the end
// (the crash screen begins on the last tick), and five times back a scene and on to the end
// again. Each seek is timed from its key to its first picture on the window; the seeks to the
// end re-run the whole show. Then the processor time of the whole process while paused.
namespace {

void seek_and_pause(benchmark::State& state) {
  using namespace std::chrono_literals;
  constexpr int kScenesToTheEnd = 11;
  constexpr int kRounds = 5;
  for (auto _ : state) {
    double paused_cpu_s = 0.0;
    double paused_wall_s = 0.0;
    bool driven = false;
    std::thread driver([&] {
      const char* display = std::getenv("DISPLAY");
      if (display == nullptr) return;
      quib::test::XClient x(display);
      // The show's window, once its title tells the length (the scenes are known then).
      std::optional<unsigned long> w = x.find_window("QUIB_FIN", 10s);
      for (int i = 0; w && i < 500 && x.title(*w).find(" / ") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
      if (!w) return;
      // The next key waits a little, or SDL would take two keys without times of their own
      // for one key held down.
      auto press = [&](unsigned long key, bool control) {
        if (control)
          x.press_with_control(*w, key);
        else
          x.press(*w, key);
        std::this_thread::sleep_for(300ms);
      };
      press(XK_Pause, false);
      press(XK_Home, true);
      for (int i = 0; i < kScenesToTheEnd; ++i) press(XK_Right, true);
      for (int i = 0; i < kRounds; ++i) {
        press(XK_Left, true);
        press(XK_Right, true);
      }
      std::this_thread::sleep_for(1s);
      const double cpu_before = process_cpu_s();
      const auto wall_before = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(10s);
      paused_cpu_s = process_cpu_s() - cpu_before;
      paused_wall_s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
      driven = true;
      x.request_close(*w);  // closing the window ends the show
    });
    const ScopedEnvironment disk({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}});
    const quib::platform::LiveRun run = quib::programs::run_live_show("vga");
    driver.join();
    if (run.exit_code != 0 || run.silent || !driven) {
      state.SkipWithError("needs a display and a sound device");
      return;
    }
    const auto& each = run.seeks.each_ms;
    std::vector<double> to_end;
    // The seek to the end by the scenes, then each round's second seek.
    if (each.size() == static_cast<std::size_t>(1 + kScenesToTheEnd + 2 * kRounds)) {
      to_end.push_back(each[kScenesToTheEnd]);
      for (int i = 0; i < kRounds; ++i) to_end.push_back(each[1 + kScenesToTheEnd + 2 * i + 1]);
    }
    std::sort(to_end.begin(), to_end.end());
    state.counters["seeks"] = static_cast<double>(run.seeks.count);
    state.counters["seek_max_ms"] = run.seeks.max_ms;
    if (!to_end.empty()) {
      state.counters["seek_to_end_median_ms"] = to_end[to_end.size() / 2];
      state.counters["seek_to_end_max_ms"] = to_end.back();
    }
    state.counters["paused_cpu_percent_of_a_core"] = 100.0 * paused_cpu_s / paused_wall_s;
    state.counters["shortfalls"] = static_cast<double>(run.sound.shortfalls);
    state.counters["lead_most_ms"] = run.sound.lead_most_ms;
  }
}

BENCHMARK(seek_and_pause)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
