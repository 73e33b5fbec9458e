// The live window's own stretch of a screen picture onto a 960 x 720 window (the first window
// on a 1280 x 1024 desktop), per picture: every row changed (noise, a fade), one text row
// changed, and nothing changed. Beside them, writing the window's pixels once with memset, the
// floor for any whole redraw.
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/live/picture_stretch.h"

namespace {

using namespace quib::platform;
namespace machine = quib::machine;

constexpr machine::PixelSize kWindow{960, 720};

machine::ScreenPicture noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  machine::ScreenPicture p{width, height,
                           std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (auto& v : p.rgb) v = static_cast<std::uint8_t>(random());
  return p;
}

enum class Change { every_row, one_text_row, none };

void stretch(benchmark::State& state, machine::PixelSize screen, Change change) {
  const machine::ScreenPicture a = noise(screen.width, screen.height, 1);
  machine::ScreenPicture b =
      change == Change::every_row ? noise(screen.width, screen.height, 2) : a;
  if (change == Change::one_text_row)  // eight rows of a text line in graphics modes
    for (int y = 96; y < 104; ++y)
      b.rgb[static_cast<std::size_t>(y) * screen.width * 3 + 7] ^= 0xFF;
  std::vector<std::uint32_t> window(static_cast<std::size_t>(kWindow.width) * kWindow.height);
  SharpStretch s;
  s.draw(a, kWindow, window.data(), kWindow.width);
  bool flip = false;
  for (auto _ : state) {
    s.draw(flip ? a : b, kWindow, window.data(), kWindow.width, true);
    flip = change != Change::none && !flip;
    benchmark::DoNotOptimize(window.data());
  }
}

void write_window_once(benchmark::State& state) {
  std::vector<std::uint32_t> window(static_cast<std::size_t>(kWindow.width) * kWindow.height);
  for (auto _ : state) {
    std::memset(window.data(), 0x55, window.size() * 4);
    benchmark::DoNotOptimize(window.data());
  }
}

BENCHMARK_CAPTURE(stretch, mode13_every_row, machine::PixelSize{320, 200}, Change::every_row);
BENCHMARK_CAPTURE(stretch, mode13_one_text_row, machine::PixelSize{320, 200}, Change::one_text_row);
BENCHMARK_CAPTURE(stretch, mode13_none, machine::PixelSize{320, 200}, Change::none);
BENCHMARK_CAPTURE(stretch, mode2_every_row, machine::PixelSize{640, 200}, Change::every_row);
BENCHMARK_CAPTURE(stretch, text_every_row, machine::PixelSize{720, 400}, Change::every_row);
BENCHMARK(write_window_once);

}  // namespace
