#include "programs/render/video/encoder_messages.h"

#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "programs/render/video/ffmpeg_arguments.h"

namespace quib::programs {

namespace {

// Less than this is taken for a full disk: an encoder writes in blocks, and the last one may
// not have found room.
constexpr unsigned long long kRoomForABlock = 1 << 20;

}  // namespace

EncoderMessages::EncoderMessages() : fd_(::memfd_create("encoder messages", MFD_CLOEXEC)) {}

EncoderMessages::~EncoderMessages() {
  if (fd_ >= 0) ::close(fd_);
}

std::string EncoderMessages::text(const std::filesystem::path& temporary,
                                  const std::string& target) const {
  std::string text;
  char block[4096];
  for (off_t at = 0; fd_ >= 0;) {
    const ssize_t got = ::pread(fd_, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
    at += got;
  }
  const std::string path = temporary.string();
  if (path.empty()) return text;
  // It is handed the path as a file: URL, which it may quote either way.
  for (const std::string& ours : {std::string(kFileUrl) + path, path})
    for (auto at = text.find(ours); at != std::string::npos;
         at = text.find(ours, at + target.size()))
      text.replace(at, ours.size(), target);
  return text;
}

bool out_of_room(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return false;
  return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize < kRoomForABlock;
}

std::string video_failure_message(const std::string& video, const std::filesystem::path& written,
                                  const std::string& reported) {
  if (out_of_room(written)) return fmt::format("cannot write {}: {}", video, std::strerror(ENOSPC));
  return fmt::format("cannot write {}: {}", video, reported);
}

}  // namespace quib::programs
