/*
 * An OutputFile owns a mkstemp() file and its stdio stream from construction until commit()
 * renames it onto the target. A failed open, write, close or rename goes through fail(), which
 * deletes the temporary and throws, so the object is spent afterwards. Destruction without
 * commit() deletes it too. commit() replaces an existing file without asking, so the overwrite
 * rule holds only where a caller consults existing_output_refusal() first.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace quib::platform {

namespace {

std::string reason(int error_number) { return std::strerror(error_number); }

// The permissions a newly created file gets (0666 less the umask); mkstemp gives 0600.
mode_t new_file_mode() {
  // umask() tells the old mask only by setting a new one, so the old one is put back at once. With
  // a mask of 022 the result is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string temporary_name_for(const std::string& target_name, std::string_view suffix) {
  // Cut at a character boundary of UTF-8, so that the name stays readable.
  const std::size_t room = NAME_MAX - 1 - suffix.size();
  std::size_t keep = std::min(target_name.size(), room);
  // With a NAME_MAX of 255 and a 15-byte suffix, room is 239. If byte 239 continues a character
  // that began at 238, keep steps back to 238 and that character is dropped whole.
  while (keep > 0 && keep < target_name.size() &&
         (static_cast<unsigned char>(target_name[keep]) & 0xC0) == 0x80)
    --keep;
  return "." + target_name.substr(0, keep) + std::string(suffix);
}

std::optional<std::string> existing_output_refusal(const std::filesystem::path& target,
                                                   bool overwrite) {
  std::error_code ec;
  const auto status = std::filesystem::status(target, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  // Tested before the overwrite flag, so a folder is refused even when replacing is allowed.
  if (std::filesystem::is_directory(status))
    return fmt::format("{} is a folder, not a file", target.string());
  if (!overwrite) return fmt::format("{} exists already (use -y to replace it)", target.string());
  return std::nullopt;
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern =
      (folder / temporary_name_for(target_.filename().string(), ".partial-XXXXXX")).string();
  // mkstemp() writes the chosen letters over the X's, so it needs a writable, null-terminated
  // copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail("cannot write", errno);
  // Set before the next step that can fail: a constructor that throws gets no destructor call, so
  // fail() must know the name to delete.
  temporary_ = name.data();
  ::fchmod(fd, new_file_mode());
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

void OutputFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  // The stream buffers, so a full disk may show only at close().
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
    fail("cannot write", errno);
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void OutputFile::close() {
  std::FILE* stream = stream_;
  // Cleared before fclose(), which ends the stream even when it fails; fail() would otherwise
  // close it twice. A commit() after close() then finds nothing left to close.
  stream_ = nullptr;
  if (stream != nullptr && std::fclose(stream) != 0) fail("cannot write", errno);
}

void OutputFile::commit() {
  close();
  // Both names are in one folder, so the rename replaces the target in one step, without copying.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot write", errno);
  committed_ = true;
}

void OutputFile::fail(std::string_view what, int error_number) {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  // Emptied so that the destructor does not delete the same name again.
  temporary_.clear();
  throw OutputError(fmt::format("{} {}: {}", what, target_.string(), reason(error_number)));
}

void write_output_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  OutputFile file(target);
  file.write(bytes);
  file.commit();
}

void write_output_file(const std::filesystem::path& target, std::string_view bytes) {
  OutputFile file(target);
  file.write(bytes);
  file.commit();
}

}  // namespace quib::platform
