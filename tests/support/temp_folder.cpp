/*
 * Makes a uniquely named folder for a test, reads back the files and names left in it, and deletes
 * it when the object goes. The constructor stores the path that the listing and the destructor
 * work on.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quib::test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempFolder::TempFolder(Access access) {
  std::string pattern = (fs::temp_directory_path() / "quib-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp creates the folder with mode 0700, which would keep out a child running as another
  // user.
  if (access == Access::everyone) fs::permissions(path_, fs::perms::all);
}

TempFolder::~TempFolder() {
  // Errors land in ec, since an exception must not leave a destructor.
  std::error_code ec;
  // A test may have taken the write bit away; give it back so the folder can go.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> names_below(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quib::test
