#include "media/output_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace quib::media {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one path.
constexpr int kMostLinkHops = 40;

[[noreturn]] void cannot_write(const fs::path& target, int error_number) {
  throw OutputError(
      fmt::format("cannot write {}: {}", target.string(), std::strerror(error_number)));
}

// Where a chain of links ends, followed one link at a time, so that a link to nothing leads
// somewhere too: to the name that the file it stands for would have.
fs::path end_of_links(const fs::path& target) {
  fs::path at = target;
  for (int hops = 0; hops <= kMostLinkHops; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::error_code ec;
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) cannot_write(target, ec.value());
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  cannot_write(target, ELOOP);
}

void check_writable(const fs::path& target, const fs::path& file) {
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) cannot_write(target, errno);
}

}  // namespace

OutputPlace find_output_place(const fs::path& target, Existing existing) {
  if (target.empty()) throw OutputError("an output needs a file name");
  if (target == "-") throw OutputError("- names no file here (./- is a file of that name)");
  OutputPlace place;
  place.file = target;
  struct stat named {};
  if (::lstat(target.c_str(), &named) != 0) {
    if (errno != ENOENT) cannot_write(target, errno);
    return place;
  }
  struct stat info {};
  const bool leads_to_a_file = ::stat(target.c_str(), &info) == 0;
  if (!leads_to_a_file && errno != ENOENT) cannot_write(target, errno);
  if (leads_to_a_file && S_ISDIR(info.st_mode))
    throw OutputError(fmt::format("{} is a folder, not a file", target.string()));
  if (leads_to_a_file && !S_ISREG(info.st_mode)) {
    check_writable(target, target);
    place.way = OutputPlace::Way::straight;
    return place;
  }
  if (existing == Existing::refused)
    throw OutputError(fmt::format("{} exists already (use -y to replace it)", target.string()));
  place.file = S_ISLNK(named.st_mode) ? end_of_links(target) : target;
  if (!leads_to_a_file) return place;
  // A file that may not be written is not replaced either, as a write into it would fail.
  check_writable(target, place.file);
  place.way = OutputPlace::Way::replacing;
  place.mode = info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  place.owner = info.st_uid;
  place.group = info.st_gid;
  return place;
}

}  // namespace quib::media
