/*
 * Runs quib-render as a child process, returning its exit code and error text, and mounts
 * size-limited tmpfs folders that are unmounted with their object.
 */
#include "fault_run.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/child_process.h"

namespace quib::faults {

bool can_drop_privileges() { return ::geteuid() == 0; }

RenderRun render(const std::vector<std::string>& args, As as) {
  // Kept apart from the output folders, so the captured stderr never appears among the names a
  // test lists there.
  Folder io;
  const fs::path err_path = io / "stderr";
  std::vector<std::string> argv{test::bin("quib-render")};
  argv.insert(argv.end(), args.begin(), args.end());
  RenderRun run;
  test::ChildSettings settings;
  settings.as_nobody = as == As::nobody;
  // A run that hangs is ended, and fails its test, instead of the whole test program.
  constexpr double kLongestRunSeconds = 120;
  run.exit_code = test::wait_for_child(
      test::start_child(argv, test::ChildStreams{.error = err_path}, settings), kLongestRunSeconds);
  run.err = read_file(err_path);
  return run;
}

SmallDisk::SmallDisk(std::size_t bytes) {
  // The mount hides the folder's own permissions, so the mode is given again; 65536 bytes gives
  // "size=65536,mode=0777". A size of 0 would mean no limit to tmpfs.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("quib-faults", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    error_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
  else
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Runs before folder_ is destroyed, so the folder is no longer a mount point when it is removed;
  // MNT_DETACH works even while files there are open.
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

}  // namespace quib::faults
