// The whole headless QUIB_FIN render as quib-render makes it with --trace and --wav (no frames):
// the script in virtual time with every trace line written out, then the speaker's sound at
// 48000 Hz into a WAV file. Reported as the show's virtual length over the wall time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/trace.h"
#include "platform/headless/headless_host.h"
#include "platform/tone_output.h"
#include "platform/wav_file.h"
#include "show/shows.h"

namespace {

constexpr double kTimerClockHz = 1193180.0;
constexpr int kSampleRateHz = 48000;

void BM_VgaShowRender(benchmark::State& state) {
  const auto show = quib::show::find_show("vga");
  // The build puts the programs in bin/ and the show's pictures beside it in share/.
  const std::filesystem::path share =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share";
  const std::filesystem::path wav = std::filesystem::temp_directory_path() / "quib-bench-show.wav";
  double virtual_seconds = 0;
  std::size_t trace_bytes = 0;
  for (auto _ : state) {
    quib::platform::HeadlessHost host({share, {12 * 360000}, false});
    quib::machine::Machine machine(host, show->build);
    std::string trace_text;
    quib::machine::Trace trace([&](std::string_view line) {
      trace_text.append(line);
      trace_text.push_back('\n');
    });
    machine.trace = &trace;
    quib::machine::Operations ops(machine);
    const auto outcome = quib::machine::run_program(ops, show->script);
    if (outcome != quib::machine::ProgramOutcome::ended) state.SkipWithError("the show did not end normally");
    const auto samples = quib::platform::render_tone(host.events(), host.now_cycles(), kSampleRateHz);
    quib::platform::write_wav(wav, samples, kSampleRateHz);
    virtual_seconds = static_cast<double>(host.now_cycles()) / kTimerClockHz;
    trace_bytes = trace_text.size();
  }
  std::filesystem::remove(wav);
  state.counters["virtual_s"] = virtual_seconds;
  state.counters["trace_MB"] = static_cast<double>(trace_bytes) / 1e6;
  state.counters["times_real_time"] = benchmark::Counter(
      virtual_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_VgaShowRender)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
