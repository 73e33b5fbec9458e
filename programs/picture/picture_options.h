#pragma once
// quib-picture's command line and the conversion it asks for.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "media/picture_encoding.h"

namespace quib::programs {

inline constexpr int kPictureDone = 0;
inline constexpr int kPictureIoFailed = 1;  // the input cannot be read or the output written
inline constexpr int kPictureUsage = 2;

struct PictureOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  int mode = 13;
  std::uint16_t offset = 0;
  media::Dither dither = media::Dither::floyd;
  bool overwrite = false;
};

struct ParsedPictureOptions {
  std::optional<PictureOptions> options;  // empty: stop with `exit_code`
  int exit_code = kPictureDone;
};

// Help goes to `out`, usage errors to `err`.
ParsedPictureOptions parse_picture_options(int argc, const char* const* argv, std::ostream& out,
                                           std::ostream& err);

// The picture file for a grey image of any size: fitted to the mode's screen, for mode 2
// dithered to two colours, laid out to stand aligned when loaded at the offset.
std::vector<std::uint8_t> picture_file_for(const media::GreyImage& image,
                                           const PictureOptions& options);

// Reads the input, converts it and writes the output; returns the exit code.
int run_picture(const PictureOptions& options, std::ostream& err);

}  // namespace quib::programs
