#pragma once
// Reading a PNG image of any colour type as 8-bit grey.
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "media/picture_encoding.h"

namespace quib::programs {

// A PNG that cannot be read; the message names the file and the reason.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most pixels an input may have (an image of 8000 x 8000); larger ones are refused.
inline constexpr std::uint64_t kMostSourcePixels = 64'000'000;

// The image's brightness, 0 black to 255 white; colour is weighed as the eye sees it and any
// transparency is laid over black. Throws InputError.
media::GreyImage read_grey_png(const std::filesystem::path& path);

}  // namespace quib::programs
