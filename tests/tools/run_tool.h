#pragma once
// Runs one of the built programs with arguments and standard input, and keeps what it wrote.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quib::test {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = {});

std::string bin(const std::string& program);  // the built program's path
std::string read_file(const std::filesystem::path& path);
std::vector<std::string> split_lines(const std::string& text);

// A fresh empty folder under the system's temporary folder, removed at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace quib::test
