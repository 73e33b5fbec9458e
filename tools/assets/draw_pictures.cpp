// Draws the show's own pictures into a folder: "raw.raw" for QUIB_FIN (mode 13 at offset 0,
// each pixel's register number its brightness, so the red fade shows the picture) and "snor" for
// QUIBCGAH (mode 2, two colours, laid out to stand aligned when loaded at offset 11).
//
//   quib-draw-pictures OUT_DIR [PREVIEW_DIR]
//
// With PREVIEW_DIR it also writes both pictures as PNG images for looking at them, enlarged
// to about the shape a monitor gives them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "media/output_file.h"
#include "media/picture_encoding.h"
#include "media/png_file.h"
#include "tools/assets/tide_pool.h"

namespace {

using quib::assets::TidePool;
using quib::assets::Vec;
using namespace quib::media;
using quib::machine::ScreenPicture;

constexpr int kSamplesAcross = 4;                // samples a pixel, each way, for smooth edges
constexpr std::uint16_t kCgaPictureOffset = 11;  // where QUIBCGAH loads it

// The picture on a grid of the given size, stretched over the 4:3 screen as a monitor shows it.
// `tone` maps the scene's brightness (0 to 1) to the grey stored.
template <class Tone>
GreyImage render(const TidePool& scene, int width, int height, Tone tone) {
  GreyImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (int sy = 0; sy < kSamplesAcross; ++sy)
        for (int sx = 0; sx < kSamplesAcross; ++sx) {
          const Vec p = {(x + (sx + 0.5) / kSamplesAcross) / width * (4.0 / 3.0),
                         (y + (sy + 0.5) / kSamplesAcross) / height};
          sum += scene.brightness(p);
        }
      const double grey = tone(sum / (kSamplesAcross * kSamplesAcross));
      image.pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(std::lround(std::clamp(grey, 0.0, 1.0) * 255));
    }
  }
  return image;
}

// A preview: each pixel repeated `across` times and `down` times, its level times `gain`.
ScreenPicture preview(int width, int height, const std::vector<std::uint8_t>& levels, int gain,
                      int across, int down) {
  ScreenPicture picture{width * across, height * down, {}};
  picture.rgb.reserve(levels.size() * 3 * across * down);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const auto level = levels[static_cast<std::size_t>(y / down) * width + x / across];
      for (int c = 0; c < 3; ++c) picture.rgb.push_back(static_cast<std::uint8_t>(level * gain));
    }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quib-draw-pictures OUT_DIR [PREVIEW_DIR]\n");
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const TidePool scene;

    const GreyImage vga = render(scene, kMode13Width, kMode13Height, [](double v) { return v; });
    write_output_file(out / "raw.raw", mode13_picture_file(vga), Existing::replaced);

    // Two colours show a night scene best with its darkest greys pressed to black before dithering.
    const GreyImage cga_grey = render(scene, kMode2Width, kMode2Height, [](double v) {
      return std::clamp((v - 0.06) * 1.15, 0.0, 1.0);
    });
    const TwoLevelImage cga = dither_two_levels(cga_grey, Dither::floyd);
    write_output_file(out / "snor", mode2_picture_file(cga, kCgaPictureOffset), Existing::replaced);

    if (argc == 3) {
      const std::filesystem::path previews = argv[2];
      std::filesystem::create_directories(previews);
      write_output_file(previews / "raw.png",
                        encode_png(preview(vga.width, vga.height, vga.pixels, 1, 3, 3)),
                        Existing::replaced);
      write_output_file(previews / "snor.png",
                        encode_png(preview(cga.width, cga.height, cga.pixels, 255, 1, 2)),
                        Existing::replaced);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quib-draw-pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
