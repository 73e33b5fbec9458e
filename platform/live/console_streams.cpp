/*
 * Tells files and pipes from other descriptors and writes text out whole, say() sending its line
 * through write_all().
 */
#include "platform/live/console_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quib::platform {

bool counts_as_redirected(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // An interrupted write took nothing, so the same bytes are tried again; another error drops
      // the rest.
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void say(std::string_view program, std::string_view text) {
  write_all(STDERR_FILENO, std::string(program) + ": " + std::string(text) + "\n");
}

}  // namespace quib::platform
