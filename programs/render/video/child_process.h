#pragma once
// Another program started by the tools (the video encoder): found on PATH, started from an
// argument vector without a shell, in a process group of its own so that a Ctrl+C at the
// terminal reaches only us and we decide what happens to it; its standard streams and any
// further descriptors connected as the caller asks.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quib::programs {

class ChildProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's full path when an executable of that name is on PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

// A pipe whose ends close themselves; `grow` asks for a bigger buffer, which cuts the number of
// switches between the processes when frames are large.
class Pipe {
 public:
  Pipe();  // throws ChildProcessError
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  void close_read_end();
  void close_write_end();
  // Hands the write end over to a new owner, who closes it.
  int release_write_end();
  void grow();

 private:
  int fds_[2] = {-1, -1};
};

// Writes everything or throws ChildProcessError (a program that has gone away gives EPIPE;
// SIGPIPE is ignored while children run).
void write_all(int fd, std::span<const std::uint8_t> bytes);

// Ends every child still running, at once. Safe to call from a signal handler (it only sends
// signals), so that a Ctrl+C can break writes and waits that would otherwise block.
void kill_running_children();
// Ends every child still running and waits until each has gone. Safe in a signal handler too.
void end_running_children();

class ChildProcess {
 public:
  // `descriptors[i]` becomes descriptor i in the child (standard input, output, error, then
  // 3, 4, ...); -1 leaves standard input on /dev/null and the other standard streams as ours.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<int>& descriptors);
  ~ChildProcess();  // ends the program if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the end; the exit code, or 128 + the signal that ended it.
  int wait();
  // Ends it at once (SIGKILL) and reaps it.
  void kill();

 private:
  pid_t pid_ = -1;
};

}  // namespace quib::programs
