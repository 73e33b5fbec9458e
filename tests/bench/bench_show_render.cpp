// The headless QUIB_FIN render against its floor, measured side by side in the same run. The
// render is quib-render itself, started as a user starts it: `--wav --trace`, and `--trace`
// alone. Its floor is the sum of what it cannot do without, each measured on its own in this
// run: quib-render started with no outputs (the program's start, the script in virtual time and
// its end), the tone synthesis of the run's events into memory, and writing files of the WAV's
// and the trace's sizes. Reported as the render's time over its floor ("ratio"), min and median
// over the rounds, and the show's virtual length over the render's time. The script alone in
// this process is timed too: the difference from the program without outputs is what its start
// and end cost.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/time_base.h"
#include "platform/headless/headless_host.h"
#include "platform/tone_output.h"
#include "show/shows.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSampleRateHz = 48000;

const fs::path& bin_folder() {
  static const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  return folder;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// quib-render with these outputs, its standard error into `said`; its wall time, or a negative
// time when it failed.
double render(const std::vector<std::string>& outputs, const fs::path& said) {
  const std::string program = (bin_folder() / "quib-render").string();
  const std::string share = (bin_folder().parent_path() / "share").string();
  std::vector<std::string> args{program, "vga", "--clock", "12:00:00", "--dir", share, "-q", "-y"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Spawned, not forked as the tests' launcher (tests/support) starts programs: a copy of this
  // process's page tables (it holds a whole WAV and trace) would count in the time.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, said.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1.0;
  const int code = quib::test::wait_for_child(child);
  const double took = seconds_since(start);
  return code == 0 ? took : -1.0;
}

// The script alone: the show in virtual time, no trace, no sound made.
std::vector<quib::machine::SpeakerEvent> run_script(std::int64_t& end_cycle) {
  const auto show = quib::show::find_show("vga");
  quib::platform::HeadlessHost host({bin_folder().parent_path() / "share", {12 * 360000}, false});
  quib::machine::Machine machine(host, show->build);
  quib::machine::Operations ops(machine);
  quib::machine::run_program(ops, show->script);
  end_cycle = host.now_cycles();
  return host.events();
}

// Writing a file of these bytes as an output is written: a new file, in large writes, closed
// and renamed into place.
void write_file(const fs::path& path, const std::string& bytes) {
  const fs::path temporary = path.string() + ".partial";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
  }
  ::close(fd);
  fs::rename(temporary, path);
}

double min_of(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_VgaRenderOverItsFloor(benchmark::State& state) {
  const quib::test::TempFolder scratch;
  const fs::path wav = scratch / "show.wav";
  const fs::path trace = scratch / "show.jsonl";
  const fs::path said = scratch / "stderr";
  // One render first, whose files give the sizes (and bytes) that the floor writes.
  if (render({"--wav", wav.string(), "--trace", trace.string()}, said) < 0) {
    state.SkipWithError("quib-render failed");
    return;
  }
  const std::string wav_bytes = quib::test::read_file(wav);
  const std::string trace_bytes = quib::test::read_file(trace);

  std::vector<double> both, trace_only, nothing, script, synthesis, write_wav, write_trace;
  double virtual_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::int64_t end_cycle = 0;
    const auto events = run_script(end_cycle);
    script.push_back(seconds_since(start));
    virtual_seconds = static_cast<double>(end_cycle) / quib::machine::kTimerClockHz;

    start = Clock::now();
    const auto samples = quib::platform::render_tone(events, end_cycle, kSampleRateHz);
    benchmark::DoNotOptimize(samples.data());
    synthesis.push_back(seconds_since(start));

    start = Clock::now();
    write_file(scratch / "floor.wav", wav_bytes);
    write_wav.push_back(seconds_since(start));
    start = Clock::now();
    write_file(scratch / "floor.jsonl", trace_bytes);
    write_trace.push_back(seconds_since(start));

    both.push_back(render({"--wav", wav.string(), "--trace", trace.string()}, said));
    trace_only.push_back(render({"--trace", trace.string()}, said));
    nothing.push_back(render({}, said));
    if (both.back() < 0 || trace_only.back() < 0 || nothing.back() < 0)
      state.SkipWithError("quib-render failed");
  }
  std::vector<double> floor_both, floor_trace, ratio_both, ratio_trace;
  for (std::size_t i = 0; i < both.size(); ++i) {
    floor_both.push_back(nothing[i] + synthesis[i] + write_wav[i] + write_trace[i]);
    floor_trace.push_back(nothing[i] + write_trace[i]);
    ratio_both.push_back(both[i] / floor_both.back());
    ratio_trace.push_back(trace_only[i] / floor_trace.back());
  }
  const auto ms = [](double s) { return s * 1000.0; };
  auto& c = state.counters;
  c["script_ms"] = ms(median_of(script));
  c["program_without_outputs_ms"] = ms(median_of(nothing));
  c["synthesis_ms"] = ms(median_of(synthesis));
  c["write_wav_ms"] = ms(median_of(write_wav));
  c["write_trace_ms"] = ms(median_of(write_trace));
  c["wav_trace_ms_min"] = ms(min_of(both));
  c["wav_trace_ms_median"] = ms(median_of(both));
  c["wav_trace_floor_ms"] = ms(median_of(floor_both));
  c["wav_trace_ratio_min"] = min_of(ratio_both);
  c["wav_trace_ratio_median"] = median_of(ratio_both);
  c["wav_trace_times_real_time"] = virtual_seconds / median_of(both);
  c["trace_ms_min"] = ms(min_of(trace_only));
  c["trace_ms_median"] = ms(median_of(trace_only));
  c["trace_floor_ms"] = ms(median_of(floor_trace));
  c["trace_ratio_min"] = min_of(ratio_trace);
  c["trace_ratio_median"] = median_of(ratio_trace);
}

BENCHMARK(BM_VgaRenderOverItsFloor)->Unit(benchmark::kSecond)->Iterations(11)->UseRealTime();

}  // namespace
