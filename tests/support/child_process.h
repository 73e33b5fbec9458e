#pragma once
// Runs a built program as a child process, the way a user would start it.
#include <sys/types.h>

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
  std::string path;                      // replaces PATH for the child when not empty
  std::filesystem::path directory = {};  // its current folder, when not empty
  // Limits of the child, as `ulimit -f` and `ulimit -n` set them.
  std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt;
  std::optional<std::uint64_t> open_files_limit = std::nullopt;
  // Variables set (or, when empty, removed) in the child's environment.
  std::map<std::string, std::string> environment = {};
};

// Starts `argv` (argv[0] a path) with its standard streams on these files.
pid_t start_child(const std::vector<std::string>& argv, const ChildStreams& streams,
                  const ChildSettings& settings = {});
// Waits for the child; its exit code, or -1 when it did not exit by itself.
int wait_for_child(pid_t child);
// The same, but a child still running after `seconds` is killed, and then -2.
int wait_for_child(pid_t child, double seconds);

}  // namespace quib::test
