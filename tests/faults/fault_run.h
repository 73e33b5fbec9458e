#pragma once
// Runs quib-render the way a user would, in folders that the tests spoil between runs: as
// root or, where permissions must count, as an unprivileged user.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace quib::faults {

namespace fs = std::filesystem;

struct RenderRun {
  int exit_code = -1;
  std::string err;
};

enum class As { me, nobody };

// quib-render with these arguments; its standard error is kept. A run that does not end within
// two minutes is killed: exit code -2.
RenderRun render(const std::vector<std::string>& args, As as = As::me);

// Whether this process can run a program as an unprivileged user (it is root), so that file
// permissions are checked for it.
bool can_drop_privileges();

using test::read_file;

// A fresh folder that every user may enter and write, removed at the end; names_below() lists
// every name below it.
struct Folder : test::TempFolder {
  Folder() : TempFolder(Access::everyone) {}
};

// A small file system of its own (tmpfs) mounted on a folder for as long as it lives, to fill
// up. Only root can mount: `error` then says why there is none.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return folder_.path(); }
  fs::path operator/(const std::string& name) const { return folder_ / name; }
  std::vector<std::string> names() const { return folder_.names_below(); }

 private:
  Folder folder_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace quib::faults
