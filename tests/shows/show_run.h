#pragma once
// Runs a whole show in-process on the headless host, in virtual time, and keeps what it did:
// the trace as parsed lines, the speaker's events, the error report's lines, and the machine
// itself as the run left it. A watcher sees every trace line while the machine is live.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "machine/program.h"
#include "platform/headless/headless_host.h"
#include "show/shows.h"

namespace quib::test {

using nlohmann::json;

inline std::filesystem::path share_dir() {
  return std::filesystem::path(QUIB_BINARY_DIR) / "share";
}

// 12:00:00.00, the clock the show runs from unless a test says otherwise.
inline constexpr machine::TimeOfDay kNoon{12 * 360000};

struct ShowRun {
  std::vector<std::string> lines;  // the trace as written
  std::vector<json> trace;         // the same, parsed
  std::vector<machine::SpeakerEvent> speaker;
  std::vector<std::string> report_lines;
  machine::ProgramOutcome outcome = machine::ProgramOutcome::ended;
  bool stopped_early = false;  // a watcher ended the run
  std::int64_t end_cycles = 0;
  machine::ScreenPicture final_screen;  // as the script left it, when the exit sequence began
  std::unique_ptr<platform::HeadlessHost> host;
  std::unique_ptr<machine::Machine> machine;
};

struct RunSettings {
  std::filesystem::path directory = share_dir();
  machine::TimeOfDay start = kNoon;
  // Sees each trace line (parsed) and the machine before the traced call changes anything;
  // returns false to end the run there, before that line.
  std::function<bool(const json& line, machine::Machine& m)> watch;
  // Called as the exit sequence begins, with the screen as the script left it.
  std::function<void(machine::Machine& m)> at_exit;
  bool keep_lines = true;
};

ShowRun run_show(std::string_view show, const RunSettings& settings = {});

// Trace helpers.
bool is_op(const json& line, std::string_view name);
std::vector<std::size_t> op_indices(const std::vector<json>& trace, std::string_view name);
// The first index at or after `from` of an op with this name (and these arguments, if given).
std::optional<std::size_t> find_op(const std::vector<json>& trace, std::string_view name,
                                   std::size_t from = 0,
                                   const std::optional<json>& args = std::nullopt);

// The index of the call `count` calls before the line at `at` (the player's events between
// them do not count).
std::size_t calls_before(const std::vector<json>& trace, std::size_t at, int count);
// The last call `name` (with these arguments, if given) before the line at `before`.
std::optional<std::size_t> find_op_before(const std::vector<json>& trace, std::string_view name,
                                          std::size_t before,
                                          const std::optional<json>& args = std::nullopt);

}  // namespace quib::test
