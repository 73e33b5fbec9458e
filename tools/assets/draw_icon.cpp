// Draws the desktop icon as PNG files in the usual sizes of the icon theme:
//
//   quib-draw-icon OUT_DIR
//
// writes OUT_DIR/NxN/apps/quib.png for each size, the layout of the hicolor theme's folders.
#include <png.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "tools/assets/icon.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

std::vector<std::uint8_t> encode_rgba_png(const quib::assets::RgbaImage& icon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(icon.size);
  image.height = static_cast<png_uint_32>(icon.size);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, icon.rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  std::vector<std::uint8_t> out(bytes);
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, icon.rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  out.resize(bytes);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quib-draw-icon OUT_DIR\n");
    return 2;
  }
  try {
    for (const int size : kSizes) {
      const std::filesystem::path folder = std::filesystem::path(argv[1]) /
                                           (std::to_string(size) + "x" + std::to_string(size)) /
                                           "apps";
      std::filesystem::create_directories(folder);
      quib::platform::write_output_file(folder / "quib.png",
                                        encode_rgba_png(quib::assets::draw_icon(size)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quib-draw-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
