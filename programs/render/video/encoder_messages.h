#pragma once
// What the encoder says, told to the user: its messages name our temporary file, and when it
// fails what reaches us is often only the broken pipe that it left behind.
#include <filesystem>
#include <string>

namespace quib::programs {

// A file in memory that takes the encoder's standard error.
class EncoderMessages {
 public:
  EncoderMessages();  // without the file (the system refuses it), fd() is -1
  ~EncoderMessages();
  EncoderMessages(const EncoderMessages&) = delete;
  EncoderMessages& operator=(const EncoderMessages&) = delete;

  // For the encoder's standard error; -1 leaves it ours.
  int fd() const { return fd_; }
  // Everything written so far, with `temporary` named as `target`.
  std::string text(const std::filesystem::path& temporary, const std::string& target) const;

 private:
  int fd_ = -1;
};

// "cannot write VIDEO: " and the cause: no room left where the video is `written`, when that
// is so, else what the encoder's side reported.
std::string video_failure_message(const std::string& video, const std::filesystem::path& written,
                                  const std::string& reported);
// Whether the folder of `file` has (next to) no room left.
bool out_of_room(const std::filesystem::path& file);

}  // namespace quib::programs
