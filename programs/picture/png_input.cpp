#include "programs/picture/png_input.h"

#include <png.h>

#include <fmt/format.h>

#include <cstring>
#include <limits>

namespace quib::programs {

platform::GreyImage read_grey_png(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    throw InputError(fmt::format("cannot read {}: {}", path.string(), image.message));
  // libpng turns colour into grey from linear light and composites alpha over the background.
  image.format = PNG_FORMAT_GRAY;
  if (image.width == 0 || image.height == 0 ||
      image.width > static_cast<png_uint_32>(std::numeric_limits<int>::max()) / image.height) {
    png_image_free(&image);
    throw InputError(fmt::format("cannot read {}: the image is too large", path.string()));
  }
  platform::GreyImage grey{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  grey.pixels.resize(PNG_IMAGE_SIZE(image));
  const png_color black{0, 0, 0};
  if (png_image_finish_read(&image, &black, grey.pixels.data(), 0, nullptr) == 0)
    throw InputError(fmt::format("cannot read {}: {}", path.string(), image.message));
  return grey;
}

}  // namespace quib::programs
