#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace quib::test {

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

std::string bin(const std::string& program) {
  return std::string(QUIB_BINARY_DIR) + "/bin/" + program;
}

pid_t start_child(const std::vector<std::string>& argv_text, const ChildStreams& streams,
                  const ChildSettings& settings) {
  std::vector<std::string> text = argv_text;
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (settings.as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      std::_Exit(126);
    const std::filesystem::path* paths[] = {&streams.input, &streams.output, &streams.error};
    for (int fd = 0; fd <= 2; ++fd) {
      if (paths[fd]->empty()) continue;
      const int opened =
          ::open(paths[fd]->c_str(), fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (opened < 0 || ::dup2(opened, fd) < 0) std::_Exit(127);
      if (opened != fd) ::close(opened);
    }
    for (int fd = 0; fd <= 2; ++fd)
      if (paths[fd]->empty()) ::close(fd);
    if (!settings.path.empty()) ::setenv("PATH", settings.path.c_str(), 1);
    if (!settings.directory.empty() && ::chdir(settings.directory.c_str()) != 0) std::_Exit(126);
    for (const auto& [name, value] : settings.environment) {
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    const auto limit = [](int resource, const std::optional<std::uint64_t>& value) {
      if (!value) return true;
      const rlimit wanted{*value, *value};
      return ::setrlimit(resource, &wanted) == 0;
    };
    if (!limit(RLIMIT_FSIZE, settings.file_size_limit_bytes) ||
        !limit(RLIMIT_NOFILE, settings.open_files_limit))
      std::_Exit(126);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  return child;
}

int wait_for_child(pid_t child, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int wait_for_child(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quib::test
