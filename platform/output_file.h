#pragma once
// Files that the tools write. Each output goes to a temporary file beside its target and is
// renamed into place only when complete, so a failed or interrupted run never leaves half a
// file under the target's name, and an existing file is replaced only when asked to.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quib::platform {

// An output that cannot be written; the message names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The overwrite rule: a message when `target` exists (or is a folder) and may not be replaced.
std::optional<std::string> existing_output_refusal(const std::filesystem::path& target,
                                                   bool overwrite);

// The name of a temporary beside `target_name`: a dot, the target's name (cut short where the
// whole would be longer than a name may be) and `suffix`, so that a temporary can be made
// wherever the target itself could.
std::string temporary_name_for(const std::string& target_name, std::string_view suffix);

class OutputFile {
 public:
  // Creates the temporary file in the target's folder at once, so an unwritable folder is
  // known before any work is done. Throws OutputError.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::filesystem::path& target() const { return target_; }
  // For writers that open a path themselves: they write here, then commit() renames it.
  const std::filesystem::path& temporary_path() const { return temporary_; }

  void write(std::string_view bytes);
  void write(std::span<const std::uint8_t> bytes);
  // Flushes and closes the temporary, which is then complete, for a commit() that cannot fail
  // for want of room. Throws OutputError; the temporary is then gone.
  void close();
  // Closes (when not done yet) and renames into place. Throws OutputError; the temporary is
  // then gone.
  void commit();

 private:
  [[noreturn]] void fail(std::string_view what, int error_number);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Writes a whole file at once through a temporary. Throws OutputError.
void write_output_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void write_output_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quib::platform
