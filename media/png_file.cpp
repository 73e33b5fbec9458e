/*
 * Converts RGB pictures to PNG bytes in memory and PNG files back to pictures, both through
 * libpng. In either direction a libpng error stores its text in the caller's string and jumps back
 * to the caller's setjmp, which frees the libpng structs and throws std::runtime_error. Encoded
 * bytes reach the result vector through a write callback, so encoding touches no file.
 */
#include "media/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace quib::media {

namespace {

// Must not return to libpng, hence the jump. The message is copied first, into the string whose
// address was given when the struct was created.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) *text = message;
  std::longjmp(png_jmpbuf(png), 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_png(const machine::ScreenPicture& picture) {
  // The row pointers set up below rely on this exact size: 320 x 200 needs 192000 bytes.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
    throw std::runtime_error("a screen picture without pixels cannot be a PNG");

  std::string error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (png == nullptr) throw std::runtime_error("libpng could not start");
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  // The first pass gets 0 from setjmp; an error in a later libpng call comes back here with a
  // nonzero value. The vectors are declared above so that the jump skips no destructor and the
  // throw still frees them.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed: " + error);
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Screens are flat areas of few colours, which deflate well unfiltered even at its fastest
  // level: smaller than the default settings and about five times faster on the show's
  // frames, which matters when a run writes thousands of them.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  auto* base = const_cast<std::uint8_t*>(picture.rgb.data());
  // Rows are packed without padding: at width 320, row 2 starts at byte 1920.
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<std::size_t>(y)] = base + static_cast<std::size_t>(y) * picture.width * 3;
  // libpng keeps only this pointer, so the row table must live until the write is done.
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

machine::ScreenPicture read_png(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path.string());

  std::string error;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (png == nullptr) throw std::runtime_error("libpng could not start");
  png_infop info = png_create_info_struct(png);
  machine::ScreenPicture picture;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error(path.string() + " is not a readable PNG: " + error);
  }
  png_init_io(png, file.get());
  // Palette images become RGB here, but grey ones keep a single channel and are refused below.
  png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_EXPAND,
               nullptr);
  const auto width = static_cast<int>(png_get_image_width(png, info));
  const auto height = static_cast<int>(png_get_image_height(png, info));
  const int channels = png_get_channels(png, info);
  if (channels != 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error(path.string() + " is not an RGB PNG");
  }
  png_bytepp rows = png_get_rows(png, info);
  picture.width = width;
  picture.height = height;
  picture.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  // The rows belong to libpng's structs, so they are copied out before those are destroyed.
  for (int y = 0; y < height; ++y)
    picture.rgb.insert(picture.rgb.end(), rows[y], rows[y] + static_cast<std::size_t>(width) * 3);
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

}  // namespace quib::media
