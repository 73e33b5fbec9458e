#include "programs/render/video/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "media/end_cleanup.h"

extern char** environ;

namespace quib::programs {

namespace {

// The child's descriptors are first copied this high, so that moving them into place can never
// overwrite one that is still to be moved.
constexpr int kStagingDescriptor = 200;
constexpr int kPipeBytes = 1 << 20;

// The running children, for kill_running_children: plain slots that a signal handler can read.
constexpr std::size_t kMostChildren = 16;
std::atomic<pid_t> running[kMostChildren];

void note_running(pid_t pid) {
  for (auto& slot : running) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void note_ended(pid_t pid) {
  for (auto& slot : running) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

[[noreturn]] void fail(std::string_view what, int error_number) {
  throw ChildProcessError(fmt::format("{}: {}", what, std::strerror(error_number)));
}

}  // namespace

void kill_running_children() {
  for (auto& slot : running) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(pid, SIGKILL);
  }
}

void end_running_children() {
  kill_running_children();
  for (auto& slot : running) {
    const pid_t pid = slot.exchange(0);
    if (pid <= 0) continue;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : std::string(folder)) / std::string(name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

Pipe::Pipe() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) fail("cannot make a pipe", errno);
}

Pipe::~Pipe() {
  close_read_end();
  close_write_end();
}

void Pipe::close_read_end() {
  if (fds_[0] >= 0) ::close(fds_[0]);
  fds_[0] = -1;
}

void Pipe::close_write_end() {
  if (fds_[1] >= 0) ::close(fds_[1]);
  fds_[1] = -1;
}

int Pipe::release_write_end() {
  const int fd = fds_[1];
  fds_[1] = -1;
  return fd;
}

void Pipe::grow() {
  // Only a request: the system may keep a smaller buffer, which is slower but as correct.
  ::fcntl(fds_[1], F_SETPIPE_SZ, kPipeBytes);
}

void write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write to the encoder", errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::vector<int>& descriptors) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);

  if (descriptors.empty() || descriptors[0] < 0)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (std::size_t i = 0; i < descriptors.size(); ++i)
    if (descriptors[i] >= 0)
      posix_spawn_file_actions_adddup2(&actions, descriptors[i],
                                       kStagingDescriptor + static_cast<int>(i));
  for (std::size_t i = 0; i < descriptors.size(); ++i)
    if (descriptors[i] >= 0) {
      const int staged = kStagingDescriptor + static_cast<int>(i);
      posix_spawn_file_actions_adddup2(&actions, staged, static_cast<int>(i));
      posix_spawn_file_actions_addclose(&actions, staged);
    }

  // Its own process group: the terminal's interrupt goes to quib-render alone. Signals that we
  // ignore or catch are put back to their defaults for it, but for SIGXFSZ: past a file size
  // limit its writes fail with a reason it can tell, rather than end it without a word.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  for (const int signal_number : media::kEndSignals) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // It starts with no signal blocked, though we hold the end signals back while it starts.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> text{program.string()};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int result = 0;
  {
    // A signal's end between the start and the noting would leave the child running.
    const media::EndSignalsHeld held;
    media::end_also_with(end_running_children);
    result = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (result == 0) note_running(pid_);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    pid_ = -1;
    fail(fmt::format("cannot start {}", program.string()), result);
  }
}

ChildProcess::~ChildProcess() { kill(); }

int ChildProcess::wait() {
  if (pid_ < 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0)
    if (errno != EINTR) fail("cannot wait for the encoder", errno);
  note_ended(pid_);
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void ChildProcess::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  note_ended(pid_);
  pid_ = -1;
}

}  // namespace quib::programs
