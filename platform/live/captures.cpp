#include "platform/live/captures.h"

#include <ctime>

#include <fmt/format.h>

#include "platform/live/picture_stretch.h"
#include "platform/output_file.h"
#include "platform/png_file.h"

namespace quib::platform {

std::filesystem::path new_capture_stem(const std::filesystem::path& folder,
                                       std::string_view program, std::string_view extension) {
  std::filesystem::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string base = fmt::format("{}-{:04}{:02}{:02}-{:02}{:02}{:02}", program,
                                       local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour, local.tm_min, local.tm_sec);
  std::filesystem::path stem = folder / base;
  for (int n = 2; std::filesystem::exists(stem.string() + std::string(extension)); ++n)
    stem = folder / fmt::format("{}-{}", base, n);
  return stem;
}

SavedScreenshot save_screenshot(const machine::ScreenPicture& picture,
                                const std::filesystem::path& folder, std::string_view program) {
  const std::filesystem::path stem = new_capture_stem(folder, program, ".png");
  SavedScreenshot saved{stem.string() + ".png", stem.string() + "-4x3.png"};
  write_output_file(saved.picture, encode_png(picture));
  write_output_file(saved.four_by_three, encode_png(stretch_sharp(picture, kFourByThreeShot)));
  return saved;
}

}  // namespace quib::platform
