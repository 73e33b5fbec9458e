// A whole video of each show as quib-render makes it (quib-render SHOW --video x.mkv or x.mp4),
// on all the machine's cores and pinned to two (as `taskset -c 0,1` does), reported as the
// file's size and the show's virtual length over the wall time of the render:
// "times_real_time". The videos hold the final screen for quib-render's default 3 s after the
// show, which the virtual length leaves out.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kTimerClockHz = 1193180.0;
constexpr double kPlayerTickCycles = 2048.0;

const std::filesystem::path& bin_folder() {
  static const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return folder;
}

// Runs quib-render; the ticks played from its summary line, or -1.
long long render(const std::string& show, const std::filesystem::path& video, bool on_two_cores,
                 const char* hold) {
  const std::filesystem::path err = video.string() + ".err";
  const pid_t child = ::fork();
  if (child == 0) {
    if (on_two_cores) {
      cpu_set_t cores;
      CPU_ZERO(&cores);
      CPU_SET(0, &cores);
      CPU_SET(1, &cores);
      if (::sched_setaffinity(0, sizeof cores, &cores) != 0) std::_Exit(127);
    }
    if (!std::freopen(err.c_str(), "wb", stderr)) std::_Exit(127);
    const std::string program = (bin_folder() / "quib-render").string();
    const std::string share = (bin_folder().parent_path() / "share").string();
    ::execl(program.c_str(), program.c_str(), show.c_str(), "--clock", "12:00:00", "--dir",
            share.c_str(), "-q", "-y", "--hold", hold, "--video", video.c_str(),
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  long long ticks = -1;
  if (std::FILE* in = std::fopen(err.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, in))
      std::sscanf(line, "quib-render: %*s %lld ticks played", &ticks);
    std::fclose(in);
  }
  std::filesystem::remove(err);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ticks : -1;
}

void BM_Video(benchmark::State& state, const std::string& show, const std::string& extension,
              bool on_two_cores, const char* hold = "3") {
  const std::filesystem::path video =
      std::filesystem::temp_directory_path() / ("quib-bench-" + show + extension);
  double virtual_seconds = 0;
  for (auto _ : state) {
    const long long ticks = render(show, video, on_two_cores, hold);
    if (ticks < 0) state.SkipWithError("quib-render failed");
    virtual_seconds = static_cast<double>(ticks) * kPlayerTickCycles / kTimerClockHz;
  }
  std::error_code ec;
  state.counters["virtual_s"] = virtual_seconds;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(video, ec)) / 1e6;
  std::filesystem::remove(video, ec);
  state.counters["times_real_time"] = benchmark::Counter(
      virtual_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Video, vga_mkv, std::string("vga"), std::string(".mkv"), false)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, vga_mkv_2_cores, std::string("vga"), std::string(".mkv"), true)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
// The exact ending: without the held text screen the VGA show's master keeps its 320 x 200
// pixels instead of the 720 x 400 canvas.
BENCHMARK_CAPTURE(BM_Video, vga_mkv_hold_0, std::string("vga"), std::string(".mkv"), false, "0")
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, vga_mkv_hold_0_2_cores, std::string("vga"), std::string(".mkv"), true,
                  "0")
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, vga_mp4, std::string("vga"), std::string(".mp4"), false)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, vga_mp4_2_cores, std::string("vga"), std::string(".mp4"), true)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, cga_mkv, std::string("cga"), std::string(".mkv"), false)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, cga_mkv_2_cores, std::string("cga"), std::string(".mkv"), true)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, cga_mp4, std::string("cga"), std::string(".mp4"), false)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_Video, cga_mp4_2_cores, std::string("cga"), std::string(".mp4"), true)
    ->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
