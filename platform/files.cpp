#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quib::platform {

namespace {

class PosixFile final : public ReadableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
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

}  // namespace

OpenResult open_in_directory(const std::filesystem::path& directory, std::string_view name) {
  OpenResult result;
  const std::filesystem::path path = directory / std::filesystem::path(std::string(name));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.failure = errno == EACCES ? OpenFailure::access_denied : OpenFailure::not_found;
    return result;
  }
  result.file = std::make_unique<PosixFile>(fd);
  return result;
}

}  // namespace quib::platform
