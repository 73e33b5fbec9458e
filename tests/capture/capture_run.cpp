#include "capture_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quib::test {

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& err_path,
            const std::string& path) {
  std::vector<std::string> text{std::string(QUIB_BINARY_DIR) + "/bin/quib-render"};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!std::freopen("/dev/null", "rb", stdin) || !std::freopen(err_path.c_str(), "wb", stderr))
      std::_Exit(127);
    if (!path.empty()) ::setenv("PATH", path.c_str(), 1);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  return child;
}

}  // namespace

int start_render(const std::vector<std::string>& args, const std::filesystem::path& err_file) {
  return spawn(args, err_file, {});
}

int finish_render(int pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RenderRun render(const std::vector<std::string>& args, const std::string& path) {
  Folder io;
  const auto err_path = io / "stderr";
  const pid_t child = spawn(args, err_path, path);
  RenderRun run;
  run.exit_code = finish_render(child);
  std::ifstream in(err_path);
  std::ostringstream err;
  err << in.rdbuf();
  run.err = err.str();
  return run;
}

std::string command_output(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

Folder::Folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quib-capture-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Folder::~Folder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quib::test
