#include "programs/render/frames_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <system_error>

#include <fmt/format.h>

#include "platform/output_file.h"

namespace quib::programs {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error_number) {
  throw platform::OutputError(
      fmt::format("{} {}: {}", what, path.string(), std::strerror(error_number)));
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes, const fs::path& shown) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot write", shown, errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      fail("cannot write", shown, saved);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) fail("cannot write", shown, errno);
}

}  // namespace

bool FramesFolder::is_frame_name(const std::string& name) {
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
    throw platform::OutputError(fmt::format("{} is not a folder", folder_.string()));
  if (exists && !overwrite)
    for (const auto& entry : fs::directory_iterator(folder_, ec))
      if (is_frame_name(entry.path().filename().string()))
        throw platform::OutputError(
            fmt::format("{} holds frames already (use -y to replace them)", folder_.string()));
  if (!exists) {
    folder_made_ = fs::create_directories(folder_, ec);
    if (ec)
      throw platform::OutputError(
          fmt::format("cannot make the folder {}: {}", folder_.string(), ec.message()));
  }
  std::string pattern = (folder_ / ".partial-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int saved = errno;
    if (folder_made_) fs::remove(folder_, ec);
    fail("cannot write frames into", folder_, saved);
  }
  fresh_ = pattern;
}

FramesFolder::~FramesFolder() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(fresh_, ec);
  if (folder_made_) fs::remove(folder_, ec);
}

void FramesFolder::write(std::int64_t tick, std::span<const std::uint8_t> png) {
  const std::string name = frame_name(tick);
  write_file(fresh_ / name, png, folder_ / name);
  ticks_.push_back(tick);
}

void FramesFolder::commit() {
  std::error_code ec;
  std::vector<fs::path> earlier;
  for (const auto& entry : fs::directory_iterator(folder_, ec))
    if (is_frame_name(entry.path().filename().string())) earlier.push_back(entry.path());
  if (ec) fail("cannot read", folder_, ec.value());
  for (const fs::path& path : earlier)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot replace", path, errno);
  for (const std::int64_t tick : ticks_) {
    const std::string name = frame_name(tick);
    if (::rename((fresh_ / name).c_str(), (folder_ / name).c_str()) != 0)
      fail("cannot write", folder_ / name, errno);
  }
  ::rmdir(fresh_.c_str());
  committed_ = true;
}

}  // namespace quib::programs
