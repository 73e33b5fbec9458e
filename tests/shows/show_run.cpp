/*
 * Runs a named show on a headless host and records it. The trace callback parses each line, offers
 * it to the watcher and stores it, while the exit hook copies the screen; the speaker events,
 * report lines and clock are collected once the program has returned. The helpers below search the
 * stored trace by index, so a test can find a scene and start reading there.
 */
#include "show_run.h"

#include <stdexcept>

#include "machine/operations.h"
#include "machine/trace.h"

namespace quib::test {

namespace {
// Thrown from the trace callback to unwind out of the running program; run_show catches it.
struct RunStopped {};
}  // namespace

ShowRun run_show(std::string_view name, const RunSettings& settings) {
  const auto show = show::find_show(name);
  if (!show) throw std::invalid_argument("no such show");
  ShowRun run;
  run.host = std::make_unique<platform::HeadlessHost>(
      platform::HeadlessSettings{settings.directory, settings.start, false});
  run.machine = std::make_unique<machine::Machine>(*run.host, show->build);
  machine::Machine& m = *run.machine;

  machine::Trace trace([&](std::string_view line) {
    json parsed = json::parse(line);
    // The watcher goes first, so a line it refuses ends up in neither lines nor trace.
    if (settings.watch && !settings.watch(parsed, m)) throw RunStopped{};
    if (settings.keep_lines) run.lines.emplace_back(line);
    run.trace.push_back(std::move(parsed));
  });
  m.trace = &trace;
  m.on_exit_sequence = [&] {
    run.final_screen = m.picture();
    if (settings.at_exit) settings.at_exit(m);
  };

  machine::Operations ops(m);
  try {
    run.outcome = machine::run_program(ops, show->script);
  } catch (const RunStopped&) {
    // The outcome still holds its initial value, ended, so this flag is what tells a cut run from
    // a finished one.
    run.stopped_early = true;
  }
  // The machine outlives this function inside run, but both hooks refer to its locals, so they are
  // detached before returning.
  m.trace = nullptr;
  m.on_exit_sequence = nullptr;
  run.speaker = run.host->events();
  run.report_lines = run.host->report_lines();
  run.end_cycles = run.host->now_cycles();
  return run;
}

bool is_op(const json& line, std::string_view name) {
  const auto op = line.find("op");
  return op != line.end() && *op == name;
}

std::vector<std::size_t> op_indices(const std::vector<json>& trace, std::string_view name) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (is_op(trace[i], name)) found.push_back(i);
  return found;
}

std::optional<std::size_t> find_op(const std::vector<json>& trace, std::string_view name,
                                   std::size_t from, const std::optional<json>& args) {
  for (std::size_t i = from; i < trace.size(); ++i)
    if (is_op(trace[i], name) && (!args || trace[i]["args"] == *args)) return i;
  return std::nullopt;
}

std::size_t calls_before(const std::vector<json>& trace, std::size_t at, int count) {
  // With fewer than count calls before at, the walk stops at index 0.
  while (count > 0 && at > 0)
    if (trace[--at].contains("op")) --count;
  return at;
}

std::optional<std::size_t> find_op_before(const std::vector<json>& trace, std::string_view name,
                                          std::size_t before, const std::optional<json>& args) {
  // Testing before decrementing lets the unsigned index finish at 0 without wrapping and leaves
  // out the line at before itself.
  for (std::size_t i = before; i-- > 0;)
    if (is_op(trace[i], name) && (!args || trace[i]["args"] == *args)) return i;
  return std::nullopt;
}

}  // namespace quib::test
