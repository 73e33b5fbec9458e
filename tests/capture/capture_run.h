#pragma once
// Runs quib-render and the ffmpeg programs for the capture tests, and keeps what they wrote.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace quib::test {

struct RenderRun {
  int exit_code = -1;
  std::string err;
};

// quib-render with `args`; `path` replaces PATH for it when not empty.
RenderRun render(const std::vector<std::string>& args, const std::string& path = {});

// quib-render started in the background, standard error into `err_file`; `finish` waits for it.
int start_render(const std::vector<std::string>& args, const std::filesystem::path& err_file);
// The same, allowed only the processor cores `cores` (a taskset list, such as "0,1").
int start_pinned_render(const std::string& cores, const std::vector<std::string>& args,
                        const std::filesystem::path& err_file);
int finish_render(int pid);

// Standard output of a command run through the shell (ffprobe, ffmpeg); fails the test if it
// does not exit 0.
std::string command_output(const std::string& command);

// A fresh empty folder, removed at the end.
using Folder = TempFolder;

}  // namespace quib::test
