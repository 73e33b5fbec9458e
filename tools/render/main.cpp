// quib-render: runs either show headless in virtual time and writes what it showed and
// sounded to files.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/run_time_error.h"
#include "machine/time_base.h"
#include "machine/trace.h"
#include "platform/headless/headless_host.h"
#include "show/shows.h"
#include "tools/render/exit_codes.h"
#include "tools/render/progress.h"
#include "tools/render/render_options.h"
#include "tools/render/render_outputs.h"

namespace {

using namespace quib;

int render(const tools::RenderOptions& o) {
  const auto show = show::find_show(o.show);
  if (!show) {
    std::fprintf(stderr, "quib-render: unknown show %s (vga, cga, QUIB_FIN or QUIBCGAH)\n",
                 o.show.c_str());
    return tools::kExitUsage;
  }
  // Taken before the outputs open, so the wall time includes their setup.
  const auto wall_start = std::chrono::steady_clock::now();

  // Optional, so that a failed construction is reported here while the object outlives the try
  // block. Declared before the host and the machine, it is destroyed after them, and their
  // callbacks hold references to it.
  std::optional<tools::RenderOutputs> outputs;
  try {
    outputs.emplace(o);
  } catch (const platform::OutputError& e) {
    std::fprintf(stderr, "quib-render: %s\n", e.what());
    return tools::kExitOutputFailed;
  }

  platform::HeadlessSettings settings;
  settings.directory = o.directory;
  settings.start_time = o.start_time;
  settings.stdout_redirected = !o.stdout_file.empty();
  platform::HeadlessHost host(settings);
  machine::Machine m(host, show->build);
  machine::Operations ops(m);

  machine::Trace trace([&](std::string_view line) { outputs->trace_line(line); });
  if (outputs->wants_trace()) m.trace = &trace;

  // Drawn only when standard error is a terminal, so a redirected log gets no escape sequences.
  tools::Progress progress(show->name, !o.quiet && ::isatty(STDERR_FILENO) != 0);
  host.on_advance = [&](std::int64_t, std::int64_t to) { progress.at(to); };
  // finish also stops later drawing, so the progress line does not come back after the first
  // report line. A string_view need not end in a null byte, hence the explicit length.
  host.on_report_line = [&](std::string_view line) {
    progress.finish();
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  if (outputs->wants_frames())
    host.record_frames(
        outputs->every_ticks(),
        [&](std::int64_t tick, const platform::ScreenSource& s) { outputs->frame(tick, s); });
  m.on_exit_sequence = [&] {
    outputs->keep_final_screen(m);
    if (outputs->wants_frames()) host.finish_frames();
  };

  // The progress line is erased before anything else is written to standard error.
  const auto fail = [&](const std::string& message) {
    progress.finish();
    std::fprintf(stderr, "quib-render: %s\n", message.c_str());
    return tools::kExitOutputFailed;
  };
  machine::ProgramOutcome outcome = machine::ProgramOutcome::ended;
  try {
    outcome = machine::run_program(ops, show->script);
    // Inside the try, so that a std::runtime_error while completing the files is reported like one
    // during the show.
    outputs->finish(m, host);
  } catch (const machine::NotAvailableYet& e) {
    return fail(fmt::format("the show needs {}", e.what()));
  } catch (const std::runtime_error& e) {  // platform::OutputError among them
    return fail(e.what());
  }
  // The progress line has no newline, so the summary would be appended to it if it were not erased
  // first.
  progress.finish();
  const double wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  // Virtual time comes from the host's cycle count divided by the clock rate, not from the ticks
  // printed beside it.
  const double virtual_seconds = static_cast<double>(host.now_cycles()) / machine::kTimerClockHz;
  std::fprintf(stderr,
               "quib-render: %s: %lld ticks played, %.2f virtual seconds, %.2f wall seconds\n",
               std::string(show->name).c_str(), static_cast<long long>(m.now_ticks()),
               virtual_seconds, wall_seconds);
  // A show that returns with an error outcome still has its outputs finished and its summary
  // printed; the exit code tells the two apart.
  return outcome == machine::ProgramOutcome::ended ? tools::kExitEnded : tools::kExitShowError;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = quib::tools::parse_render_options(argc, argv);
  // An int means that parsing has already settled the run, and it is the exit code; otherwise the
  // variant holds the options.
  if (const int* code = std::get_if<int>(&parsed)) return *code;
  return render(std::get<quib::tools::RenderOptions>(parsed));
}
