/*
 * Gathers a run's PNG files in a hidden folder inside the target folder, then renames them into
 * place. The constructor checks the target, makes what is missing and leaves `fresh_` ready;
 * write() fills it, and commit() comes last. The list of ticks links the steps: write() appends to
 * it, and commit() and the destructor rebuild the file names from it. Without a commit the
 * destructor undoes the work, the frames first and the folders after them, since rmdir takes only
 * empty ones.
 */
#include "programs/render/frames_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <system_error>

#include <fmt/format.h>

#include "media/output_file.h"

namespace quib::programs {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error_number) {
  throw media::OutputError(
      fmt::format("{} {}: {}", what, path.string(), std::strerror(error_number)));
}

// Errors name `shown`, the place the user asked for, rather than the temporary path being written.
// A short write carries on with the rest of the bytes.
void write_file(const fs::path& path, std::span<const std::uint8_t> bytes, const fs::path& shown) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot write", shown, errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may change errno, so the cause is kept first.
      const int saved = errno;
      ::close(fd);
      fail("cannot write", shown, saved);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) fail("cannot write", shown, errno);
}

}  // namespace

bool FramesFolder::is_frame_name(const std::string& name) {
  // Eight digits or more, because `{:08d}` pads but never cuts: tick 5 gives frame_00000005.png,
  // tick 123456789 gives nine digits.
  static const std::regex kFrameName("frame_[0-9]{8,}\\.png");
  return std::regex_match(name, kFrameName);
}

std::string FramesFolder::frame_name(std::int64_t tick) {
  return fmt::format("frame_{:08d}.png", tick);
}

FramesFolder::FramesFolder(fs::path folder, bool overwrite) : folder_(std::move(folder)) {
  std::error_code ec;
  const bool exists = fs::exists(folder_, ec);
  if (exists && !fs::is_directory(folder_, ec))
    throw media::OutputError(fmt::format("{} is not a folder", folder_.string()));
  if (exists && !overwrite)
    for (const auto& entry : fs::directory_iterator(folder_, ec))
      if (is_frame_name(entry.path().filename().string()))
        throw media::OutputError(
            fmt::format("{} holds frames already (use -y to replace them)", folder_.string()));
  if (!exists) make_folders();
  std::string pattern = (folder_ / ".partial-XXXXXX").string();
  bool fresh_made = false;
  int saved = 0;
  {
    // Held so that a signal cannot end the run between making the folder and registering its
    // removal.
    const media::EndSignalsHeld held;
    fresh_made = ::mkdtemp(pattern.data()) != nullptr;
    saved = errno;
    if (fresh_made)
      fresh_removal_ = media::RemovedAtEnd(pattern, media::RemovedAtEnd::Kind::folder_of_files);
  }
  if (!fresh_made) {
    // The destructor does not run when a constructor throws, so the folders made above are removed
    // here.
    remove_made_folders();
    fail("cannot write frames into", folder_, saved);
  }
  fresh_ = pattern;
}

void FramesFolder::make_folders() {
  // The missing folders on the way, the outermost first.
  std::vector<fs::path> missing;
  fs::path at = folder_.lexically_normal();
  // A trailing slash leaves an empty file name, which would list the same folder twice.
  if (at.filename().empty()) at = at.parent_path();
  std::error_code ec;
  for (; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    // The root is its own parent; without this the loop might not end.
    if (at == at.parent_path()) break;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    const media::EndSignalsHeld held;
    // For a/b/c with only a present, this makes a/b, then a/b/c. A folder that has appeared
    // meanwhile (EEXIST) is accepted but not recorded, so it is never removed as ours.
    if (::mkdir(folder->c_str(), 0777) == 0) {
      made_.push_back(
          {*folder, media::RemovedAtEnd(*folder, media::RemovedAtEnd::Kind::made_folder)});
    } else if (errno != EEXIST) {
      const int saved = errno;
      remove_made_folders();
      throw media::OutputError(
          fmt::format("cannot make the folder {}: {}", folder_.string(), std::strerror(saved)));
    }
  }
}

void FramesFolder::remove_made_folders() {
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) ::rmdir(made->path.c_str());
  made_.clear();
}

FramesFolder::~FramesFolder() {
  if (committed_) return;
  // By name, not by reading the folder: with every descriptor in use a folder cannot be read.
  for (const std::int64_t tick : ticks_) ::unlink((fresh_ / frame_name(tick)).c_str());
  if (!fresh_.empty()) ::rmdir(fresh_.c_str());
  remove_made_folders();
}

// Give each tick once: a repeated one is listed twice, and its second rename in commit() finds no
// file and throws.
void FramesFolder::write(std::int64_t tick, std::span<const std::uint8_t> png) {
  const std::string name = frame_name(tick);
  // Noted first, so that a frame whose writing fails part way is removed too.
  ticks_.push_back(tick);
  write_file(fresh_ / name, png, folder_ / name);
}

void FramesFolder::commit() {
  std::error_code ec;
  std::vector<fs::path> earlier;
  for (const auto& entry : fs::directory_iterator(folder_, ec))
    if (is_frame_name(entry.path().filename().string())) earlier.push_back(entry.path());
  // Checked before the first unlink, so a folder that cannot be opened loses no earlier frames.
  if (ec) fail("cannot read", folder_, ec.value());
  for (const fs::path& path : earlier)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot replace", path, errno);
  for (const std::int64_t tick : ticks_) {
    const std::string name = frame_name(tick);
    if (::rename((fresh_ / name).c_str(), (folder_ / name).c_str()) != 0)
      fail("cannot write", folder_ / name, errno);
  }
  ::rmdir(fresh_.c_str());
  fresh_removal_.release();
  for (Made& made : made_) made.removal.release();
  committed_ = true;
}

}  // namespace quib::programs
