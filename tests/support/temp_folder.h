#pragma once
// Fresh folders for the tests that run programs, and reading back what the programs wrote.
#include <filesystem>
#include <string>
#include <vector>

namespace quib::test {

std::string read_file(const std::filesystem::path& path);

// Every name below `folder`, relative to it, sorted; none when there is no such folder.
std::vector<std::string> names_below(const std::filesystem::path& folder);

// A fresh empty folder under the system's temporary folder, removed at the end of the test.
class TempFolder {
 public:
  enum class Access { owner, everyone };  // everyone: any user may enter and write it
  explicit TempFolder(Access access = Access::owner);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const;
  // Every name below the folder, relative to it, sorted.
  std::vector<std::string> names_below() const { return test::names_below(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace quib::test
