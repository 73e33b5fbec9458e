#include "programs/picture/png_input.h"

#include <png.h>

#include <cstring>

#include <fmt/format.h>

namespace quib::programs {

media::GreyImage read_grey_png(const std::filesystem::path& path) {
  // libpng would say only "Read Error" of a folder.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw InputError(fmt::format("cannot read {}: it is a folder, not a PNG image", path.string()));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    throw InputError(fmt::format("cannot read {}: {}", path.string(), image.message));
  // libpng turns colour into grey from linear light and composites alpha over the background.
  image.format = PNG_FORMAT_GRAY;
  // 16-bit samples that say nothing of their gamma are taken as encoded like 8-bit ones (which
  // is how images are made), not as linear light: each gives what its 8-bit reduction gives.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  // The image is decoded whole; the size it may have keeps that within bounds.
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kMostSourcePixels) {
    png_image_free(&image);
    throw InputError(fmt::format(
        "cannot read {}: {} x {} pixels is larger than this tool takes (at most {} million)",
        path.string(), image.width, image.height, kMostSourcePixels / 1'000'000));
  }
  media::GreyImage grey{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  grey.pixels.resize(PNG_IMAGE_SIZE(image));
  const png_color black{0, 0, 0};
  if (png_image_finish_read(&image, &black, grey.pixels.data(), 0, nullptr) == 0)
    throw InputError(fmt::format("cannot read {}: {}", path.string(), image.message));
  return grey;
}

}  // namespace quib::programs
