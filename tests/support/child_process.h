#pragma once
// Starts programs as child processes, the way a user (or a shell) would start them, and waits
// for their end. Every test that runs a program starts it here.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quib::test {

std::string bin(const std::string& program);  // the built program's path

// An empty path leaves that descriptor closed in the child.
struct ChildStreams {
  std::filesystem::path input = "/dev/null";
  std::filesystem::path output = "/dev/null";
  std::filesystem::path error = "/dev/null";
};

struct ChildSettings {
  bool as_nobody = false;                // drop to the unprivileged user first (we run as root)
  std::string path = {};                 // replaces PATH for the child when not empty
  std::filesystem::path directory = {};  // its current folder, when not empty
  // Limits of the child, as `ulimit -f` and `ulimit -n` set them.
  std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt;
  std::optional<std::uint64_t> open_files_limit = std::nullopt;
  // Variables set (or, when empty, removed) in the child's environment.
  std::map<std::string, std::string> environment = {};
  // The child's whole environment in place of ours, each variable as given (an empty one too).
  std::optional<std::map<std::string, std::string>> whole_environment = std::nullopt;
  // The cores it may run on, as `taskset -c` gives them; none: those we may run on.
  std::vector<int> cores = {};
};

// Starts `argv` with its standard streams on these files. argv[0] is a path, or a name looked
// up in PATH (`settings.path` when it is given, else ours). Throws std::runtime_error when the
// child cannot be set up or the program cannot be started, saying why.
pid_t start_child(const std::vector<std::string>& argv, const ChildStreams& streams,
                  const ChildSettings& settings = {});
// Waits for the child; its exit code, or -1 when it did not exit by itself.
int wait_for_child(pid_t child);
// The same, but a child still running after `seconds` is killed, and then -2.
int wait_for_child(pid_t child, double seconds);
// Waits for the child's end at most `timeout`: its exit code, or 128 + n when a signal n ended
// it (as a shell tells them); nothing while it runs on, which it is left to do.
std::optional<int> wait_for_end(pid_t child, std::chrono::milliseconds timeout);

}  // namespace quib::test
