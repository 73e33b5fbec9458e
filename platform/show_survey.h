#pragma once
// A run of a program in virtual time with nothing shown or sounded, to learn its scenes and
// its length before (or while) it is watched. The same inputs give the same run, so what it
// learns holds for any run from the same start.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/program.h"

namespace quib::platform {

struct SceneStart {
  std::int64_t tick = 0;  // player ticks since program start
  std::string name;
  bool operator==(const SceneStart&) const = default;
};

struct ShowSurvey {
  std::vector<SceneStart> scenes;  // in the order they begin
  std::int64_t length_cycles = 0;  // virtual time at the program's end
};

// The program, and what its run is told.
struct SurveyInputs : machine::HostedProgram {
  std::filesystem::path directory = ".";  // where the program's files are looked up
  machine::TimeOfDay start_time;
  // Text sent to standard output is not drawn, and what the script reads back of the screen
  // can then differ: a survey must be told as the run it stands for.
  bool stdout_redirected = false;
  // Where a host has its own way to the files (the page fetches them), it opens them instead.
  std::function<machine::OpenResult(std::string_view)> open_file;
};

// Nothing when the program cannot run to its end (or `stop` is set on the way).
std::optional<ShowSurvey> survey_show(const SurveyInputs& inputs,
                                      const std::atomic<bool>* stop = nullptr);

// The scene that stands at `tick`: the last one begun by then, or null before the first.
const SceneStart* scene_at(const std::vector<SceneStart>& scenes, std::int64_t tick);

// "m:ss" of a number of seconds, truncated.
std::string minutes_and_seconds(std::int64_t seconds);

}  // namespace quib::platform
