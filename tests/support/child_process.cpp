#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace quib::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

// What a child tells its parent, through a pipe that its program's start closes, when it
// could not get that far: the step (a literal, at the same address in both processes) and the
// system's error number.
struct StartFailure {
  const char* step = nullptr;  // null: the program itself could not be started
  int error = 0;
};

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The child's side, after the fork: only what the program needs around it, then the program.
[[noreturn]] void become(char* const* argv, char* const* whole_environment,
                         const ChildStreams& streams, const ChildSettings& settings, int report) {
  const auto fail = [report](const char* step) {
    const StartFailure failure{step, errno};
    static_cast<void>(::write(report, &failure, sizeof failure));
    std::_Exit(127);
  };
  if (settings.as_nobody &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
    fail("the unprivileged user");
  const std::filesystem::path* paths[] = {&streams.input, &streams.output, &streams.error};
  for (int fd = 0; fd <= 2; ++fd) {
    if (paths[fd]->empty()) continue;
    const int opened =
        ::open(paths[fd]->c_str(), fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (opened < 0 || ::dup2(opened, fd) < 0) fail("its standard streams");
    if (opened != fd) ::close(opened);
  }
  for (int fd = 0; fd <= 2; ++fd)
    if (paths[fd]->empty()) ::close(fd);
  if (!settings.path.empty()) ::setenv("PATH", settings.path.c_str(), 1);
  if (!settings.directory.empty() && ::chdir(settings.directory.c_str()) != 0) fail("its folder");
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
    fail("its limits");
  if (!settings.cores.empty()) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (const int core : settings.cores) CPU_SET(core, &cores);
    if (::sched_setaffinity(0, sizeof cores, &cores) != 0) fail("its cores");
  }
  // Either looks the program up in the PATH set here (settings.path, else ours), not in the
  // whole environment that it hands the program.
  if (whole_environment != nullptr)
    ::execvpe(argv[0], argv, whole_environment);
  else
    ::execvp(argv[0], argv);
  fail(nullptr);
  std::_Exit(127);  // not reached: fail() ends the child
}

// A wait status that is neither an exit nor a signal: there was no child of ours to wait for.
constexpr int kNoChild = -1;

// The child's wait status once it has ended by `deadline`; nothing while it runs on.
std::optional<int> status_by(pid_t child, Clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child) return status;
    if (got < 0) return kNoChild;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::string bin(const std::string& program) {
  return std::string(QUIB_BINARY_DIR) + "/bin/" + program;
}

pid_t start_child(const std::vector<std::string>& argv_text, const ChildStreams& streams,
                  const ChildSettings& settings) {
  // Everything that allocates is done before the fork.
  std::vector<std::string> text = argv_text;
  const std::vector<char*> argv = c_strings(text);
  std::vector<std::string> variables;
  if (settings.whole_environment)
    for (const auto& [name, value] : *settings.whole_environment)
      variables.push_back(name + "=" + value);
  const std::vector<char*> environment = c_strings(variables);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("fork failed");
  }
  if (child == 0)
    become(argv.data(), settings.whole_environment ? environment.data() : nullptr, streams,
           settings, report[1]);
  ::close(report[1]);
  // Nothing comes through once the program has started: its start closed the pipe.
  StartFailure failure;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) return child;
  ::waitpid(child, nullptr, 0);
  std::string message = "cannot start " + argv_text.at(0);
  if (failure.step != nullptr) message += std::string(" (") + failure.step + ")";
  throw std::runtime_error(message + ": " + std::strerror(failure.error));
}

int wait_for_child(pid_t child, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  if (const auto status = status_by(child, deadline)) return exit_code_of(*status);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -2;
}

int wait_for_child(pid_t child) {
  int status = kNoChild;
  ::waitpid(child, &status, 0);
  return exit_code_of(status);
}

std::optional<int> wait_for_end(pid_t child, std::chrono::milliseconds timeout) {
  const auto status = status_by(child, Clock::now() + timeout);
  if (!status) return std::nullopt;
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) return 128 + WTERMSIG(*status);
  return -1;
}

}  // namespace quib::test
