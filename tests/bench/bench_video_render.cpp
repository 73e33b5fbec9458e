// A whole video of each show as quib-render makes it (quib-render SHOW --video x.mkv or x.mp4)
// pinned to two cores (as `taskset -c 0,1` does; QUIB_BENCH_CORES names others), against its
// floor measured in the same run:
// ffmpeg alone, given the same arguments and the same stream (the frames and the sound in one),
// captured from an earlier render by a stand-in for ffmpeg. Reported as the render's time over
// ffmpeg's
// ("ratio"), min and median over the rounds, the show's virtual length over the render's time
// ("times_real_time"; the held ending's 3 s are left out of the length), and the file's size.
// With QUIB_BENCH_REFERENCE_DIR set, the files are also compared with the ones of the same name
// there (made by an earlier build) by their pictures' SSIM.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/child_process.h"
#include "tests/support/program_output.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTimerClockHz = 1193180.0;
constexpr double kPlayerTickCycles = 2048.0;

const fs::path& bin_folder() {
  static const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  return folder;
}

// The stand-in: keeps its arguments (one a line) and its standard input, and makes an empty
// video where ffmpeg would write one. Files come as "file:" URLs.
constexpr const char* kCapturingFfmpeg = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" > "$here/arguments"
for argument in "$@"; do last=$argument; done
cat > "$here/stream.avi"
: > "${last#file:}"
)";

struct Run {
  double seconds = -1;  // negative when it failed
  std::string err;
};

// The two cores: 0 and 1, or those that QUIB_BENCH_CORES names ("12,13") on a machine whose first
// cores are busy.
std::pair<int, int> bench_cores() {
  int first = 0;
  int second = 1;
  if (const char* cores = std::getenv("QUIB_BENCH_CORES"))
    if (std::sscanf(cores, "%d,%d", &first, &second) != 2) first = 0, second = 1;
  return {first, second};
}

// Runs `argv` pinned to the two cores, with standard input from `input`, PATH as given and
// standard error into `err_file` (neither quib-render -q nor ffmpeg writes standard output).
Run run_pinned(const std::vector<std::string>& argv, const fs::path& input, const std::string& path,
               const fs::path& err_file) {
  const auto [first, second] = bench_cores();
  Run run;
  const auto start = Clock::now();
  int code = -1;
  try {
    code = quib::test::wait_for_child(quib::test::start_child(
        argv, {.input = input, .error = err_file}, {.path = path, .cores = {first, second}}));
  } catch (const std::runtime_error& e) {
    run.err = e.what();
    return run;
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  run.err = quib::test::read_file(err_file);
  if (code == 0) run.seconds = took;
  return run;
}

std::vector<std::string> render_args(const std::string& show, const fs::path& video) {
  return {
      (bin_folder() / "quib-render").string(),         show, "--clock", "12:00:00", "--dir",
      (bin_folder().parent_path() / "share").string(), "-q", "-y",      "--video",  video.string()};
}

// ffmpeg's run as the render asked for it, to read the captured stream.
std::vector<std::string> floor_args(const fs::path& captured, const fs::path& video) {
  std::vector<std::string> args{"ffmpeg"};
  std::ifstream in(captured / "arguments");
  for (std::string line; std::getline(in, line);) args.push_back(line);
  args.back() = video.string();
  return args;
}

// The mean SSIM of two videos' pictures, or a negative number.
double ssim(const fs::path& a, const fs::path& b, const fs::path& scratch) {
  const Run run = run_pinned({"ffmpeg", "-nostdin", "-v", "info", "-i", a.string(), "-i",
                              b.string(), "-lavfi", "[0:v][1:v]ssim", "-f", "null", "-"},
                             "/dev/null", "", scratch / "ssim.err");
  const auto at = run.err.find("All:");
  return at == std::string::npos ? -1.0 : std::atof(run.err.c_str() + at + 4);
}

double min_of(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_VideoOverFfmpegAlone(benchmark::State& state, const std::string& show,
                             const std::string& extension) {
  const quib::test::TempFolder scratch;
  const fs::path capture = scratch / "capture";
  fs::create_directories(capture);
  std::ofstream(capture / "ffmpeg") << kCapturingFfmpeg;
  fs::permissions(capture / "ffmpeg", fs::perms::owner_all);
  const fs::path video = scratch / ("show" + extension);
  const fs::path alone = scratch / ("alone" + extension);
  const std::string path = capture.string() + ":" + std::getenv("PATH");
  if (run_pinned(render_args(show, scratch / ("captured" + extension)), "/dev/null", path,
                 scratch / "err")
          .seconds < 0) {
    state.SkipWithError("the capture failed");
    return;
  }
  std::vector<double> renders, floors, ratios;
  double virtual_seconds = 0;
  for (auto _ : state) {
    const Run floor =
        run_pinned(floor_args(capture, alone), capture / "stream.avi", "", scratch / "err");
    const Run render = run_pinned(render_args(show, video), "/dev/null", "", scratch / "err");
    if (floor.seconds < 0 || render.seconds < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    virtual_seconds = static_cast<double>(quib::test::ticks_played(render.err)) *
                      kPlayerTickCycles / kTimerClockHz;
    renders.push_back(render.seconds);
    floors.push_back(floor.seconds);
    ratios.push_back(render.seconds / floor.seconds);
  }
  auto& c = state.counters;
  c["render_s_min"] = min_of(renders);
  c["render_s_median"] = median_of(renders);
  c["ffmpeg_alone_s_min"] = min_of(floors);
  c["ffmpeg_alone_s_median"] = median_of(floors);
  c["ratio_min"] = min_of(ratios);
  c["ratio_median"] = median_of(ratios);
  c["times_real_time_median"] = virtual_seconds / median_of(renders);
  c["times_real_time_best"] = virtual_seconds / min_of(renders);
  std::error_code ec;
  c["file_MB"] = static_cast<double>(fs::file_size(video, ec)) / 1e6;
  if (const char* reference = std::getenv("QUIB_BENCH_REFERENCE_DIR")) {
    const fs::path earlier = fs::path(reference) / (show + extension);
    if (fs::exists(earlier)) c["ssim_to_reference"] = ssim(video, earlier, scratch.path());
  }
  if (const char* keep = std::getenv("QUIB_BENCH_KEEP_DIR"))
    fs::copy_file(video, fs::path(keep) / (show + extension), fs::copy_options::overwrite_existing,
                  ec);
}

BENCHMARK_CAPTURE(BM_VideoOverFfmpegAlone, vga_mkv_2_cores, std::string("vga"), std::string(".mkv"))
    ->Unit(benchmark::kSecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VideoOverFfmpegAlone, vga_mp4_2_cores, std::string("vga"), std::string(".mp4"))
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VideoOverFfmpegAlone, cga_mkv_2_cores, std::string("cga"), std::string(".mkv"))
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VideoOverFfmpegAlone, cga_mp4_2_cores, std::string("cga"), std::string(".mp4"))
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
