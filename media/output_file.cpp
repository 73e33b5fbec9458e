#include "media/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace quib::media {

namespace fs = std::filesystem;

namespace {

std::string reason(int error_number) { return std::strerror(error_number); }

// The permissions a newly created file gets (0666 less the umask); mkstemp gives 0600.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

fs::path folder_of(const fs::path& file) {
  const fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// A file made with a unique name in `folder`, readable and writable by its owner only;
// -1 and errno when it cannot be.
int make_unique_file(const fs::path& folder, const std::string& name, fs::path& made) {
  std::string pattern = (folder / temporary_name_for(name, ".partial-XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) made = pattern;
  return fd;
}

// Renames unless a file has come under the new name meanwhile; where the file system cannot
// tell (RENAME_NOREPLACE unsupported), a plain rename.
int rename_unless_taken(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

std::string temporary_name_for(const std::string& target_name, std::string_view suffix) {
  // Cut at a character boundary of UTF-8, so that the name stays readable.
  const std::size_t room = NAME_MAX - 1 - suffix.size();
  std::size_t keep = std::min(target_name.size(), room);
  while (keep > 0 && keep < target_name.size() &&
         (static_cast<unsigned char>(target_name[keep]) & 0xC0) == 0x80)
    --keep;
  return "." + target_name.substr(0, keep) + std::string(suffix);
}

OutputFile::OutputFile(fs::path target, Existing existing)
    : target_(std::move(target)), existing_(existing) {
  const OutputPlace place = find_output_place(target_, existing);
  way_ = place.way;
  place_ = place.file;
  if (way_ != Way::straight) make_temporary(place);
}

void OutputFile::make_temporary(const OutputPlace& place) {
  fs::path made;
  int fd = -1;
  {
    // A signal's end between the making and the noting would leave the temporary behind.
    const EndSignalsHeld held;
    fd = make_unique_file(folder_of(place_), place_.filename().string(), made);
    if (fd >= 0) removal_ = RemovedAtEnd(made, RemovedAtEnd::Kind::file);
  }
  if (fd < 0) fail("cannot write", errno);
  temporary_ = made;
  if (way_ == Way::replacing) {
    // Only root, or the owner for a group of its own, may give it; elsewhere it stays ours.
    static_cast<void>(::fchown(fd, place.owner, place.group));
    ::fchmod(fd, place.mode);
  } else {
    ::fchmod(fd, new_file_mode());
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int saved = errno;
    ::close(fd);
    fail("cannot write", saved);
  }
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

fs::path OutputFile::scratch_folder() const {
  if (way_ != Way::straight) return folder_of(place_);
  std::error_code ec;
  const fs::path system = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : system;
}

void OutputFile::open_straight() {
  opened_ = true;
  const int fd = ::open(place_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail("cannot write", errno);
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int saved = errno;
    ::close(fd);
    fail("cannot write", saved);
  }
}

int OutputFile::descriptor() {
  if (stream_ == nullptr && way_ == Way::straight && !opened_) open_straight();
  if (stream_ == nullptr) throw OutputError(fmt::format("{} is closed", target_.string()));
  return ::fileno(stream_);
}

void OutputFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (stream_ == nullptr && way_ == Way::straight && !opened_) open_straight();
  if (stream_ == nullptr) throw OutputError(fmt::format("{} is closed", target_.string()));
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
    fail("cannot write", errno);
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void OutputFile::close() {
  if (way_ == Way::straight && !opened_) {
    // Nothing was written by us: a FIFO's waiting reader still gets its end of file, and one
    // without a reader is not waited on.
    opened_ = true;
    const int fd = ::open(place_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) ::close(fd);
  }
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (stream != nullptr && std::fclose(stream) != 0) fail("cannot write", errno);
}

void OutputFile::commit() {
  close();
  if (way_ != Way::straight) {
    const bool keep_existing = way_ == Way::new_file && existing_ == Existing::refused;
    const int renamed = keep_existing ? rename_unless_taken(temporary_, place_)
                                      : ::rename(temporary_.c_str(), place_.c_str());
    if (renamed != 0) {
      const int saved = errno;
      // A file that came under the name while we wrote is not ours to replace either.
      if (saved == EEXIST) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        removal_.release();
        throw OutputError(
            fmt::format("{} exists already (use -y to replace it)", target_.string()));
      }
      fail("cannot write", saved);
    }
  }
  committed_ = true;
  removal_.release();
}

void OutputFile::fail(std::string_view what, int error_number) {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  removal_.release();
  throw OutputError(fmt::format("{} {}: {}", what, target_.string(), reason(error_number)));
}

ScratchFile::ScratchFile(const fs::path& folder, const std::string& name,
                         const std::string& shown_as) {
  int fd = -1;
  {
    const EndSignalsHeld held;
    fd = make_unique_file(folder, name, path_);
    if (fd >= 0) removal_ = RemovedAtEnd(path_, RemovedAtEnd::Kind::file);
  }
  if (fd < 0) throw OutputError(fmt::format("cannot write {}: {}", shown_as, reason(errno)));
  ::close(fd);
}

ScratchFile::~ScratchFile() { ::unlink(path_.c_str()); }

void write_output_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                       Existing existing) {
  OutputFile file(target, existing);
  file.write(bytes);
  file.commit();
}

void write_output_file(const fs::path& target, std::string_view bytes, Existing existing) {
  OutputFile file(target, existing);
  file.write(bytes);
  file.commit();
}

}  // namespace quib::media
