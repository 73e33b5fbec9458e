#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "../graphics/graphics_fixture.h"
#include "machine/graphics/picture_file.h"
#include "platform/png_file.h"
#include "programs/picture/fit_to_screen.h"
#include "programs/picture/picture_options.h"

namespace quib::programs {
namespace {

namespace fs = std::filesystem;
using platform::GreyImage;

GreyImage grey_where(int width, int height, auto white) {
  GreyImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels[static_cast<std::size_t>(y) * width + x] = white(x, y) ? 255 : 0;
  return image;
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
  const auto image = grey_where(640, 200, [](int x, int y) { return ((x / 8) + (y / 3)) % 3 == 0; });
  PictureOptions options;
  options.mode = 2;
  options.offset = 11;
  options.dither = platform::Dither::none;
  const auto file = picture_file_for(image, options);

  const fs::path dir = fs::temp_directory_path() / ("quib-picture-aligned-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "snor", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  machine::graphics::testing::Screen s(2, dir);
  machine::graphics::select_memory_segment(s.m, 0xB800);
  machine::graphics::load_memory_image(s.m, "SNOR", 11);
  fs::remove_all(dir);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = y == 0 ? 88 : 0; x < 640; ++x) wrong += s.pixel(x, y) != (image.at(x, y) != 0);
  EXPECT_EQ(wrong, 0);
}

TEST(PictureFileFor, ModeThirteenKeepsBrightnessAsTheRegister) {
  PictureOptions options;  // mode 13 at offset 0
  const auto file = picture_file_for(grey_where(320, 200, [](int x, int) { return x >= 100; }), options);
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
    dir_ = fs::temp_directory_path() / ("quib-picture-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    machine::ScreenPicture rgb{64, 48, {}};
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) rgb.rgb.push_back(x < 32 ? 255 : 0);
    const auto png = platform::encode_png(rgb);
    std::ofstream(dir_ / "in.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(dir_ / "not.png") << "no picture here";
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const std::string& arguments) {
    const std::string command = std::string(QUIB_BINARY_DIR) + "/bin/quib-picture " + arguments +
                                " >" + (dir_ / "out.txt").string() + " 2>" +
                                (dir_ / "err.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string in(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(QuibPicture, WritesBothModesAndReplacesOnlyWithY) {
  EXPECT_EQ(run(in("in.png") + " " + in("raw.raw") + " --mode 13"), 0) << read("err.txt");
  const std::string vga = read("raw.raw");
  ASSERT_EQ(vga.size(), 7u + 64000u);
  EXPECT_EQ(static_cast<std::uint8_t>(vga[7]), 255);        // white on the left
  EXPECT_EQ(static_cast<std::uint8_t>(vga[7 + 319]), 0);    // black on the right

  EXPECT_EQ(run(in("in.png") + " " + in("raw.raw") + " --mode 2 --offset 11"), 1);
  EXPECT_NE(read("err.txt").find("-y"), std::string::npos) << read("err.txt");
  EXPECT_EQ(read("raw.raw"), vga);
  EXPECT_EQ(run(in("in.png") + " " + in("raw.raw") + " --mode 2 --offset 11 --dither ordered -y"), 0);
  const std::string cga = read("raw.raw");
  ASSERT_EQ(cga.size(), 7u + 16192u - 11u);
  EXPECT_EQ(cga.substr(0, 5), std::string("\xFD\x00\xB8\x0B\x00", 5));
}

TEST_F(QuibPicture, UsageErrorsAreTwoAndInputErrorsOne) {
  const struct {
    std::string arguments;
    int code;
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.arguments), c.code) << c.arguments;
    EXPECT_FALSE(read("err.txt").empty()) << c.arguments;
    EXPECT_FALSE(fs::exists(dir_ / "o")) << c.arguments;
  }
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(read("out.txt").find("--dither"), std::string::npos);
}

}  // namespace
}  // namespace quib::programs
