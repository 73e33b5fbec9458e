/*
 * Starts quib-render as a child process with its standard error in a file, and reads shell
 * commands through a pipe. The start functions return a pid for finish_render to wait on; render
 * does both steps and reads the file only once the child has ended, before its folder is removed.
 */
#include "capture_run.h"

#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace quib::test {

namespace {

std::vector<std::string> render_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{bin("quib-render")};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

int start_render(const std::vector<std::string>& args, const std::filesystem::path& err_file) {
  return start_child(render_argv(args), ChildStreams{.error = err_file});
}

int start_pinned_render(const std::string& cores, const std::vector<std::string>& args,
                        const std::filesystem::path& err_file) {
  // taskset sets the cores and then executes the render in its own process, so the pid returned is
  // the render's.
  std::vector<std::string> argv{"/usr/bin/taskset", "-c", cores};
  const auto render = render_argv(args);
  argv.insert(argv.end(), render.begin(), render.end());
  return start_child(argv, ChildStreams{.error = err_file});
}

int finish_render(int pid) { return wait_for_child(pid); }

RenderRun render(const std::vector<std::string>& args, const std::string& path) {
  Folder io;
  const auto err_path = io / "stderr";
  RenderRun run;
  run.exit_code = wait_for_child(
      start_child(render_argv(args), ChildStreams{.error = err_path}, ChildSettings{.path = path}));
  run.err = read_file(err_path);
  return run;
}

std::string command_output(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, got);
  // The status is 0 only for a normal exit with code 0. EXPECT_EQ records a failure without
  // stopping, so the caller still gets the output read so far.
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

}  // namespace quib::test
