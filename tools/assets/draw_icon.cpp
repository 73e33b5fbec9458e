// Draws the desktop icon as PNG files in the usual sizes of the icon theme, or as the C++ table
// of the live programs' window icon:
//
//   quib-draw-icon OUT_DIR          OUT_DIR/NxN/apps/quib.png for each size, the layout of
//                                   the hicolor theme's folders
//   quib-draw-icon --table FILE     the window icon's table (programs/live/window_icon_table.h)
#include <png.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/output_file.h"
#include "tools/assets/icon.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The window's icon: one of the theme's sizes, so that it is the very picture the task bar
// shows for the desktop entry.
constexpr int kWindowIconSize = 64;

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

std::string window_icon_table() {
  const quib::assets::RgbaImage icon = quib::assets::draw_icon(kWindowIconSize);
  std::ostringstream out;
  out << "// Made by quib-draw-icon --table: the window icon's pixels.\n"
         "#include \"programs/live/window_icon_table.h\"\n\n"
         "namespace quib::programs {\n\n"
         "const int kWindowIconSize = "
      << kWindowIconSize
      << ";\n"
         "const std::uint8_t kWindowIconRgba[] = {";
  for (std::size_t i = 0; i < icon.rgba.size(); ++i)
    out << (i % 16 == 0 ? "\n   " : "") << ' ' << static_cast<int>(icon.rgba[i]) << ',';
  out << "\n};\n\n}  // namespace quib::programs\n";
  return out.str();
}

void write_png_icons(const std::filesystem::path& out_dir) {
  for (const int size : kSizes) {
    const std::filesystem::path folder =
        out_dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(folder);
    quib::media::write_output_file(folder / "quib.png",
                                   encode_rgba_png(quib::assets::draw_icon(size)),
                                   quib::media::Existing::replaced);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool table = argc == 3 && std::string(argv[1]) == "--table";
  if (argc != 2 && !table) {
    std::fprintf(stderr, "usage: quib-draw-icon OUT_DIR | quib-draw-icon --table FILE\n");
    return 2;
  }
  try {
    if (table) {
      const std::string text = window_icon_table();
      quib::media::write_output_file(argv[2], std::string_view(text),
                                     quib::media::Existing::replaced);
    } else {
      write_png_icons(argv[1]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quib-draw-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
