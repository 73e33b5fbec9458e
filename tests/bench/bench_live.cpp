// A whole live show, once, in a real window with the real sound path: how much processor time
// it takes against its length, its peak memory, how soon the first picture shows, and how
// long a tone takes from the simulation to the sound device (after the first second), and how
// often its threads sleep and wake. Needs a display and a sound
// device, and the show's pictures in the current directory, for instance from the build's
// share folder: SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null xvfb-run -a ../bin/bench_live
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

void live_show(benchmark::State& state, const char* show) {
  for (auto _ : state) {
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
    state.counters["wall_s"] = run.wall_s;
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / run.wall_s;
    state.counters["simulation_cpu_percent"] = 100.0 * run.simulation_cpu_s / run.wall_s;
    state.counters["window_thread_cpu_percent"] = 100.0 * run.window_cpu_s / run.wall_s;
    // Each is a thread put to sleep: the sound device's, the simulation's, the window's.
    state.counters["voluntary_switches_per_s"] = static_cast<double>(switches) / run.wall_s;
    state.counters["peak_rss_mb"] = static_cast<double>(use.ru_maxrss) / 1024.0;
    state.counters["first_frame_ms"] = run.first_frame_ms;
    state.counters["tone_latency_max_ms"] = run.sound.latency_max_ms;
    state.counters["tone_latency_mean_ms"] = run.sound.latency_mean_ms;
    state.counters["tones_timed"] = static_cast<double>(run.sound.latency_count);
    state.counters["shortfalls"] = static_cast<double>(run.sound.shortfalls);
  }
}

BENCHMARK_CAPTURE(live_show, cga, "cga")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(live_show, vga, "vga")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
