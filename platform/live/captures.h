#pragma once
// What the host keys save: screenshots into the user's pictures folder and sound recordings
// into the music folder, under names made of the program's name and the local time.
#include <filesystem>
#include <string_view>

#include "machine/host.h"

namespace quib::platform {

// FOLDER/PROGRAM-YYYYMMDD-HHMMSS (with -2, -3, ... when a file of that stem and `extension`
// exists), without the extension. The folder is created when missing.
std::filesystem::path new_capture_stem(const std::filesystem::path& folder,
                                       std::string_view program, std::string_view extension);

struct SavedScreenshot {
  std::filesystem::path picture;        // the screen pixel for pixel (as quib-render writes it)
  std::filesystem::path four_by_three;  // the same stretched to 4:3, as the window shows it
};

// Writes both PNG files. Throws std::runtime_error (with the file and the reason).
SavedScreenshot save_screenshot(const machine::ScreenPicture& picture,
                                const std::filesystem::path& folder, std::string_view program);

}  // namespace quib::platform
