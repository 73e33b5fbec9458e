#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../graphics/graphics_fixture.h"
#include "machine/graphics/picture_file.h"
#include "media/png_file.h"
#include "programs/picture/fit_to_screen.h"
#include "programs/picture/picture_options.h"
#include "programs/picture/png_input.h"
#include "tests/support/child_process.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace quib::programs {
namespace {

namespace fs = std::filesystem;
using media::GreyImage;

GreyImage grey_where(int width, int height, auto white) {
  GreyImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.pixels[static_cast<std::size_t>(y) * width + x] = white(x, y) ? 255 : 0;
  return image;
}

// A PNG of any depth and colour type without gamma chunks, as image tools write them; `row`
// gives each row's samples (big-endian for 16 bits), one row at a time.
void write_png(const fs::path& path, png_uint_32 width, png_uint_32 height, int bit_depth,
               int colour_type, const std::function<std::vector<std::uint8_t>(png_uint_32)>& row) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("cannot encode " + path.string());
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    std::vector<std::uint8_t> samples = row(y);
    png_write_row(png, samples.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The same samples in every pixel of a small image.
std::function<std::vector<std::uint8_t>(png_uint_32)> flat_rows(std::vector<std::uint8_t> pixel,
                                                                int width) {
  return [pixel = std::move(pixel), width](png_uint_32) {
    std::vector<std::uint8_t> samples;
    for (int x = 0; x < width; ++x) samples.insert(samples.end(), pixel.begin(), pixel.end());
    return samples;
  };
}

std::vector<std::uint8_t> big_endian(std::initializer_list<std::uint16_t> samples) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t sample : samples) {
    bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
  }
  return bytes;
}

// Each 16-bit image against its 8-bit reduction (each sample the nearest of 0 to 255): the
// two give the same grey, within one step where alpha is laid over black at higher precision.
TEST(ReadGreyPng, SixteenBitImagesAreAsBrightAsTheirEightBitReduction) {
  test::TempFolder folder;
  const struct {
    const char* what;
    int colour_type;
    std::vector<std::uint8_t> sixteen;
    std::vector<std::uint8_t> eight;
  } cases[] = {
      {"grey half", PNG_COLOR_TYPE_GRAY, big_endian({32768}), {128}},
      {"grey dark", PNG_COLOR_TYPE_GRAY, big_endian({5000}), {19}},
      {"colour", PNG_COLOR_TYPE_RGB, big_endian({40000, 20000, 10000}), {156, 78, 39}},
      {"grey over black", PNG_COLOR_TYPE_GRAY_ALPHA, big_endian({50000, 32768}), {195, 128}},
      {"colour over black",
       PNG_COLOR_TYPE_RGB_ALPHA,
       big_endian({30000, 60000, 1000, 45000}),
       {117, 233, 4, 175}},
  };
  for (const auto& c : cases) {
    write_png(folder / "16.png", 4, 3, 16, c.colour_type, flat_rows(c.sixteen, 4));
    write_png(folder / "8.png", 4, 3, 8, c.colour_type, flat_rows(c.eight, 4));
    const GreyImage sixteen = read_grey_png(folder / "16.png");
    const GreyImage eight = read_grey_png(folder / "8.png");
    ASSERT_EQ(sixteen.pixels.size(), 12u) << c.what;
    EXPECT_NEAR(sixteen.at(2, 1), eight.at(2, 1), 1) << c.what;
    if (c.colour_type == PNG_COLOR_TYPE_GRAY) {
      EXPECT_EQ(sixteen.at(2, 1), eight.at(2, 1)) << c.what;
    }
  }
}

TEST(FitToScreen, ExactSizeIsTakenPixelForPixel) {
  const auto image = grey_where(320, 200, [](int x, int y) { return (x * 7 + y * 3) % 5 == 0; });
  EXPECT_EQ(fit_to_screen(image, 320, 200).pixels, image.pixels);
}

TEST(FitToScreen, FillsTheFourByThreeScreenCroppingTheMiddle) {
  // 1600 x 900 keeps its middle 1200 columns (200 to 1399); those left of 200 are cut off.
  const auto wide = grey_where(1600, 900, [](int x, int) { return x >= 200 && x < 800; });
  const auto screen = fit_to_screen(wide, 320, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) wrong += screen.at(x, y) != (x < 160 ? 255 : 0);
  EXPECT_EQ(wrong, 0);
  // A tall image loses its top and bottom: 300 x 400 keeps rows 87.5 to 312.5.
  const auto tall = grey_where(300, 400, [](int, int y) { return y < 87; });
  EXPECT_EQ(fit_to_screen(tall, 640, 200).pixels, std::vector<std::uint8_t>(640 * 200, 0));
  // Means are kept: a flat grey stays that grey, however the grid is stretched.
  const GreyImage flat{123, 77, std::vector<std::uint8_t>(123 * 77, 77)};
  EXPECT_EQ(fit_to_screen(flat, 640, 200).pixels, std::vector<std::uint8_t>(640 * 200, 77));
}

// A file made for mode 2 at offset 11 and loaded there shows the image in every byte it reaches.
TEST(PictureFileFor, ModeTwoStandsAlignedWhenLoadedAtItsOffset) {
  const auto image =
      grey_where(640, 200, [](int x, int y) { return ((x / 8) + (y / 3)) % 3 == 0; });
  PictureOptions options;
  options.mode = 2;
  options.offset = 11;
  options.dither = media::Dither::none;
  const auto file = picture_file_for(image, options);

  const test::TempFolder dir;
  std::ofstream(dir / "snor", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  machine::graphics::test::Screen s(2, dir.path());
  machine::graphics::select_memory_segment(s.m, 0xB800);
  machine::graphics::load_memory_image(s.m, "SNOR", 11);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = y == 0 ? 88 : 0; x < 640; ++x) wrong += s.pixel(x, y) != (image.at(x, y) != 0);
  EXPECT_EQ(wrong, 0);
}

TEST(PictureFileFor, ModeThirteenKeepsBrightnessAsTheRegister) {
  PictureOptions options;  // mode 13 at offset 0
  const auto file =
      picture_file_for(grey_where(320, 200, [](int x, int) { return x >= 100; }), options);
  ASSERT_EQ(file.size(), 7u + 64000u);
  EXPECT_EQ((std::vector<std::uint8_t>(file.begin(), file.begin() + 7)),
            (std::vector<std::uint8_t>{0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA}));
  EXPECT_EQ(file[7 + 99], 0);
  EXPECT_EQ(file[7 + 100], 255);
}

// The program itself: exit codes, messages and the overwrite rule.
class QuibPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::ScreenPicture rgb{64, 48, {}};
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) rgb.rgb.push_back(x < 32 ? 255 : 0);
    const auto png = media::encode_png(rgb);
    std::ofstream(dir_ / "in.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(dir_ / "not.png") << "no picture here";
  }

  int run(const std::string& arguments) {
    const std::string command = std::string(QUIB_BINARY_DIR) + "/bin/quib-picture " + arguments +
                                " >" + (dir_ / "out.txt").string() + " 2>" +
                                (dir_ / "err.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const std::string& name) const { return test::read_file(dir_ / name); }
  std::string in(const std::string& name) const { return (dir_ / name).string(); }

  test::TempFolder dir_;
};

TEST_F(QuibPicture, WritesBothModesAndReplacesOnlyWithY) {
  EXPECT_EQ(run(in("in.png") + " " + in("raw.raw") + " --mode 13"), 0) << read("err.txt");
  const std::string vga = read("raw.raw");
  ASSERT_EQ(vga.size(), 7u + 64000u);
  EXPECT_EQ(static_cast<std::uint8_t>(vga[7]), 255);      // white on the left
  EXPECT_EQ(static_cast<std::uint8_t>(vga[7 + 319]), 0);  // black on the right

  EXPECT_EQ(run(in("in.png") + " " + in("raw.raw") + " --mode 2 --offset 11"), 1);
  EXPECT_NE(read("err.txt").find("-y"), std::string::npos) << read("err.txt");
  EXPECT_EQ(read("raw.raw"), vga);
  EXPECT_EQ(run(in("in.png") + " " + in("raw.raw") + " --mode 2 --offset 11 --dither ordered -y"),
            0);
  const std::string cga = read("raw.raw");
  ASSERT_EQ(cga.size(), 7u + 16192u - 11u);
  EXPECT_EQ(cga.substr(0, 5), std::string("\xFD\x00\xB8\x0B\x00", 5));
}

TEST_F(QuibPicture, UsageErrorsAreTwoAndInputErrorsOne) {
  const struct {
    std::string arguments;
    int code;
    std::string said = "";
  } cases[] = {
      {in("in.png") + " " + in("o"), 2},
      {in("in.png") + " " + in("o") + " --mode 3", 2},
      {in("in.png") + " " + in("o") + " --mode 2 --dither sometimes", 2},
      {in("in.png") + " " + in("o") + " --mode 2 --offset 16192", 2},
      {in("in.png") + " " + in("o") + " --mode 13 --offset 64000", 2},
      {in("in.png") + " --mode 13", 2},
      {in("not.png") + " " + in("o") + " --mode 13", 1},
      {in("missing.png") + " " + in("o") + " --mode 13", 1},
      {in("in.png") + " " + in("no/such/dir/o") + " --mode 13", 1},
      {dir_.path().string() + " " + in("o") + " --mode 13", 1,
       "cannot read " + dir_.path().string() + ": it is a folder, not a PNG image"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.arguments), c.code) << c.arguments;
    EXPECT_FALSE(read("err.txt").empty()) << c.arguments;
    EXPECT_NE(read("err.txt").find(c.said), std::string::npos) << read("err.txt");
    EXPECT_FALSE(fs::exists(dir_ / "o")) << c.arguments;
  }
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(read("out.txt").find("--dither"), std::string::npos);
}

// A PNG of a few kilobytes can stand for an image of huge size. The conversion needs memory
// for the image it decodes, never for what the fit to the screen would make of every source
// row; an image beyond the size the tool takes is refused with a message.
TEST_F(QuibPicture, AHugeImageInATinyFileNeedsLittleMemory) {
  constexpr long kMostKilobytes = 160 * 1024;
  const auto grey_rows = [](png_uint_32 width) {
    return [width](png_uint_32) { return std::vector<std::uint8_t>(width, 128); };
  };
  write_png(dir_ / "thin.png", 1, 999999, 8, PNG_COLOR_TYPE_GRAY, grey_rows(1));
  write_png(dir_ / "wide.png", 999999, 1, 8, PNG_COLOR_TYPE_GRAY, grey_rows(999999));
  write_png(dir_ / "vast.png", 9000, 9000, 8, PNG_COLOR_TYPE_GRAY, grey_rows(9000));
  ASSERT_LT(fs::file_size(dir_ / "thin.png"), 8192u);
  const struct {
    const char* input;
    const char* mode;
    int code;
  } cases[] = {
      {"thin.png", "13", 0},
      {"thin.png", "2", 0},
      {"wide.png", "13", 0},
      {"vast.png", "2", 1},
  };
  for (const auto& c : cases) {
    // Beyond address space of its own (not measurable under the address sanitizer, which
    // reserves terabytes), the peak of memory in use is measured.
    std::string command;
#ifndef QUIB_ADDRESS_SANITIZER
    command = "ulimit -v " + std::to_string(4 * kMostKilobytes) + "; ";
#endif
    command += "exec " + test::bin("quib-picture") + " " + in(c.input) + " " + in("o") +
               " --mode " + c.mode + " -y";
    const pid_t child = test::start_child({"/bin/sh", "-c", command},
                                          {"/dev/null", dir_ / "out.txt", dir_ / "err.txt"});
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.input << " mode " << c.mode << ": " << read("err.txt");
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.input << " mode " << c.mode << read("err.txt");
    EXPECT_LT(usage.ru_maxrss, kMostKilobytes) << c.input << " mode " << c.mode;
    if (c.code == 0) {
      // The image's one grey, everywhere (mode 13 keeps it as the register).
      const std::string file = read("o");
      if (std::string(c.mode) == "13") {
        EXPECT_EQ(file.substr(7), std::string(64000, static_cast<char>(128))) << c.input;
      }
    } else {
      EXPECT_NE(read("err.txt").find("at most 64 million"), std::string::npos) << read("err.txt");
    }
    fs::remove(dir_ / "o");
  }
}

}  // namespace
}  // namespace quib::programs
