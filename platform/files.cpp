#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace quib::platform {

namespace {

class PosixFile final : public machine::ReadableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }  // also drops the locks taken on this descriptor
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result read(std::size_t count) override {
    Result result;
    result.bytes.resize(count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::read(fd_, result.bytes.data() + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    result.bytes.resize(got);
    return result;
  }

 private:
  int fd_ = -1;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The names of a path, with the system's backslash separators taken as slashes.
std::vector<std::string> components(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

enum class Lookup { found, missing, refused, not_a_directory };

// Finds `wanted` in `directory`: the exact name when it exists, else the first name in byte
// order that differs only in the case of letters a-z.
Lookup find_entry(const std::filesystem::path& directory, const std::string& wanted,
                  std::string& found) {
  struct stat info {};
  if (::stat((directory / wanted).c_str(), &info) == 0) {
    found = wanted;
    return Lookup::found;
  }
  if (errno == EACCES) return Lookup::refused;
  if (errno == ENOTDIR) return Lookup::not_a_directory;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno == EACCES ? Lookup::refused : Lookup::missing;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (same_ignoring_case(candidate, wanted) && (!best || candidate < *best))
      best = std::string(candidate);
  }
  ::closedir(dir);
  if (!best) return Lookup::missing;
  found = *best;
  return Lookup::found;
}

machine::OpenResult failed(machine::OpenFailure failure) {
  machine::OpenResult result;
  result.failure = failure;
  return result;
}

machine::OpenFailure failure_of_open(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EISDIR: return machine::OpenFailure::access_denied;
    case ENOTDIR: return machine::OpenFailure::path_not_found;
    default: return machine::OpenFailure::not_found;
  }
}

bool lock_conflict(int error_number) {
  return error_number == EWOULDBLOCK || error_number == EAGAIN || error_number == EACCES;
}

// A shared lock for as long as the file is open stands for "deny write": it fails when
// another process holds an exclusive lock of either kind (flock or a record lock). A file
// system without locks is read unlocked.
bool take_shared_lock(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && lock_conflict(errno)) return false;
  struct flock range {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // the whole file
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0 || !lock_conflict(errno);
}

}  // namespace

machine::OpenResult open_in_directory(const std::filesystem::path& directory,
                                      std::string_view name) {
  const std::vector<std::string> parts = components(name);
  std::filesystem::path path =
      !name.empty() && (name[0] == '/' || name[0] == '\\') ? std::filesystem::path("/") : directory;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string found;
    switch (find_entry(path, parts[i], found)) {
      case Lookup::found: break;
      case Lookup::refused: return failed(machine::OpenFailure::access_denied);
      case Lookup::not_a_directory: return failed(machine::OpenFailure::path_not_found);
      case Lookup::missing:
        return failed(last ? machine::OpenFailure::not_found
                           : machine::OpenFailure::path_not_found);
    }
    path /= found;
    struct stat info {};
    if (!last && (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
      return failed(machine::OpenFailure::path_not_found);
  }
  if (parts.empty()) return failed(machine::OpenFailure::not_found);

  // Non-blocking only while opening, so that a FIFO does not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return failed(failure_of_open(errno));
  auto file = std::make_unique<PosixFile>(fd);
  // Only a plain file is a file to the machine: a folder, a FIFO (whose reads could wait for
  // ever), a device or a socket is refused as a file it may not read.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return failed(machine::OpenFailure::access_denied);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!take_shared_lock(fd)) return failed(machine::OpenFailure::locked);
  machine::OpenResult result;
  result.file = std::move(file);
  return result;
}

}  // namespace quib::platform
