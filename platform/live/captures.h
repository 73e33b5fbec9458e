#pragma once
// What the host keys save: screenshots into the user's pictures folder and sound recordings
// into the music folder, under names made of the program's name and the local time.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"

namespace quib::platform {

// PROGRAM-YYYYMMDD-HHMMSS in local time: the name of a capture made now.
std::string capture_name(std::string_view program);

// The files of one capture, made anew: FOLDER/BASE, or BASE-2, BASE-3, ... when any of the
// names is taken, followed by each suffix (".png" and "-4x3.png", say).
// Each is created exclusively and never through a link, so that two programs capturing in the
// same second never share a file, and a link planted under the next name is never followed
// out of the folder. Unless kept, they are removed when this goes: a failed capture leaves
// nothing behind. The folder is created when missing.
class CaptureFiles {
 public:
  // Throws std::runtime_error (with the file and the reason).
  CaptureFiles(const std::filesystem::path& folder, const std::string& base,
               std::initializer_list<std::string_view> suffixes);
  ~CaptureFiles();
  CaptureFiles(const CaptureFiles&) = delete;
  CaptureFiles& operator=(const CaptureFiles&) = delete;

  const std::filesystem::path& path(std::size_t i) const { return files_[i].path; }
  // Writes the whole file through the descriptor it was made with, and closes it. Throws
  // std::runtime_error.
  void write(std::size_t i, std::span<const std::uint8_t> bytes);
  // Closes the descriptor of a file that a writer of its own opens by its path.
  void close(std::size_t i);
  // The files stay.
  void keep() { kept_ = true; }

 private:
  struct File {
    std::filesystem::path path;
    int fd = -1;
  };
  void remove_all();

  std::vector<File> files_;
  bool kept_ = false;
};

struct SavedScreenshot {
  std::filesystem::path picture;        // the screen pixel for pixel (as quib-render writes it)
  std::filesystem::path four_by_three;  // the same stretched to 4:3, as the window shows it
};

// Writes both PNG files, or neither. Throws std::runtime_error (with the file and the reason).
SavedScreenshot save_screenshot(const machine::ScreenPicture& picture,
                                const std::filesystem::path& folder, std::string_view program);

}  // namespace quib::platform
