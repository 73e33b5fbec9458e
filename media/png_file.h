#pragma once
// Screen pictures as PNG files: 8-bit RGB, no ancillary chunks (no time stamp), so the same
// picture always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "machine/host.h"

namespace quib::media {

// The whole PNG file of a picture. Throws std::runtime_error if libpng refuses it.
std::vector<std::uint8_t> encode_png(const machine::ScreenPicture& picture);

// Reads back an 8-bit RGB or RGBA PNG (alpha dropped); for tests and tools that look at frames.
// Throws std::runtime_error when the file cannot be read or is no such PNG.
machine::ScreenPicture read_png(const std::filesystem::path& path);

}  // namespace quib::media
