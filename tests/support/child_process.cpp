#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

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
    if (settings.as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                               ::setuid(kNobody) != 0))
      std::_Exit(126);
    if (!std::freopen(streams.input.c_str(), "rb", stdin) ||
        !std::freopen(streams.output.c_str(), "wb", stdout) ||
        !std::freopen(streams.error.c_str(), "wb", stderr))
      std::_Exit(127);
    if (!settings.path.empty()) ::setenv("PATH", settings.path.c_str(), 1);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  return child;
}

int wait_for_child(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quib::test
