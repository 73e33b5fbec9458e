/*
 * Runs a program to its end with its three standard streams on files in a temporary folder, then
 * hands back its exit code and both outputs as strings. With files instead of pipes, a large
 * output cannot fill a pipe and stall the child while the parent waits. The outputs are read after
 * the wait and before the folder's destructor deletes them.
 */
#include "run_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quib::test {

std::string bin(const std::string& program) {
  return std::string(QUIB_BINARY_DIR) + "/bin/" + program;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input) {
  TempFolder io;
  const auto in_path = io / "stdin";
  const auto out_path = io / "stdout";
  const auto err_path = io / "stderr";
  // The temporary stream closes at the end of this statement, so the input is written out before
  // the child opens it.
  std::ofstream(in_path, std::ios::binary) << input;

  std::vector<std::string> argv_text{bin(program)};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, whose strings must stay unchanged until execv has used
  // them.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!std::freopen(in_path.c_str(), "rb", stdin) ||
        !std::freopen(out_path.c_str(), "wb", stdout) ||
        !std::freopen(err_path.c_str(), "wb", stderr))
      std::_Exit(127);
    ::execv(argv[0], argv.data());
    // execv returns only on failure; _Exit then skips the exit handlers inherited from the parent.
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ToolRun run;
  // A child ended by a signal gives -1, while 127 can also mean that the program never started.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quib-tools-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting lets a test compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quib::test
