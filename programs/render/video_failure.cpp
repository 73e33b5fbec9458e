#include "programs/render/video_failure.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace quib::programs {

namespace {

// Less than this is taken for a full disk: an encoder writes in blocks, and the last one may
// not have found room.
constexpr unsigned long long kRoomForABlock = 1 << 20;

bool out_of_room(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return false;
  return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize < kRoomForABlock;
}

}  // namespace

std::string video_failure_message(const std::string& video, const std::string& reported) {
  if (out_of_room(video)) return fmt::format("cannot write {}: {}", video, std::strerror(ENOSPC));
  return fmt::format("cannot write {}: {}", video, reported);
}

}  // namespace quib::programs
