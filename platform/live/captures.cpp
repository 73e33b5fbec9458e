/*
 * Claims a set of new files under one shared stem, fills them, and deletes them again unless told
 * to keep them. The constructor opens the whole set before anything is written; write() then fills
 * and closes one file, and keep() comes last. An exception before keep() unwinds through the
 * destructor, which removes the set. save_screenshot() follows this order for a plain and a
 * stretched PNG.
 */
#include "platform/live/captures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "media/png_file.h"
#include "platform/live/picture_stretch.h"

namespace quib::platform {

namespace {

// Numbers tried after the plain name before giving up: far more than anyone captures in a
// second.
constexpr int kMostNumbers = 1000;

[[noreturn]] void fail(std::string_view doing, const std::filesystem::path& path,
                       int error_number) {
  throw std::runtime_error(
      fmt::format("cannot {} {}: {}", doing, path.string(), std::strerror(error_number)));
}

}  // namespace

std::string capture_name(std::string_view program) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return fmt::format("{}-{:04}{:02}{:02}-{:02}{:02}{:02}", program, local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

CaptureFiles::CaptureFiles(const std::filesystem::path& folder, const std::string& base,
                           std::initializer_list<std::string_view> suffixes) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail("make the folder", folder, ec.value());
  for (int n = 1; n <= kMostNumbers; ++n) {
    // With base X and the two screenshot suffixes, n = 1 tries X.png and X-4x3.png; if either
    // exists, n = 2 tries X-2.png and X-2-4x3.png.
    const std::string stem = n == 1 ? base : fmt::format("{}-{}", base, n);
    bool taken = false;
    for (const std::string_view suffix : suffixes) {
      const std::filesystem::path path = folder / (stem + std::string(suffix));
      const int fd =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) {
        taken = true;
        break;
      }
      if (fd < 0) {
        // The constructor is about to throw, so the destructor will not run and the files already
        // made must go here. errno is saved first, since close and unlink may change it.
        const int saved = errno;
        remove_all();
        fail("create", path, saved);
      }
      files_.push_back({path, fd});
    }
    if (!taken) return;
    // Every name of one capture shares its number: those made under this one go again.
    remove_all();
  }
  throw std::runtime_error(fmt::format(
      "cannot create a file in {}: every name for this second is taken", folder.string()));
}

CaptureFiles::~CaptureFiles() {
  if (kept_) {
    for (File& file : files_)
      if (file.fd >= 0) ::close(file.fd);
    return;
  }
  remove_all();
}

void CaptureFiles::remove_all() {
  for (File& file : files_) {
    if (file.fd >= 0) ::close(file.fd);
    ::unlink(file.path.c_str());
  }
  files_.clear();
}

void CaptureFiles::write(std::size_t i, std::span<const std::uint8_t> bytes) {
  File& file = files_[i];
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail("write", file.path, errno);
    // A write may take only part of the bytes; the rest goes round again.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  close(i);
}

void CaptureFiles::close(std::size_t i) {
  File& file = files_[i];
  const int fd = file.fd;
  // Cleared before closing, so that after a failed close remove_all() does not close the same
  // number again, which may by then belong to another file.
  file.fd = -1;
  if (fd >= 0 && ::close(fd) != 0) fail("write", file.path, errno);
}

SavedScreenshot save_screenshot(const machine::ScreenPicture& picture,
                                const std::filesystem::path& folder, std::string_view program) {
  CaptureFiles files(folder, capture_name(program), {".png", "-4x3.png"});
  files.write(0, media::encode_png(picture));
  files.write(1, media::encode_png(stretch_sharp(picture, kFourByThreeShot)));
  files.keep();
  return {files.path(0), files.path(1)};
}

}  // namespace quib::platform
