#pragma once
// A machine on the headless host, put into a graphics mode, with readers of video memory that
// follow the documented pixel layouts rather than the code under test.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>

#include "machine/graphics/points.h"
#include "machine/machine.h"
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "platform/headless/headless_host.h"
#include "tests/support/run_time_errors.h"

namespace quib::machine::graphics::test {

using Pixel = std::pair<int, int>;

// A real mode switch, as the show makes it: the screen cleared, the graphics state reset.
inline void enter_mode(Machine& m, int mode) { screen::set_screen_mode(m, mode); }

inline platform::HeadlessSettings settings_in(std::filesystem::path directory) {
  platform::HeadlessSettings settings;
  settings.directory = std::move(directory);
  return settings;
}

struct Screen {
  explicit Screen(int mode, std::filesystem::path directory = ".")
      : host(settings_in(std::move(directory))), m(host, Build::vga) {
    if (mode != 0) enter_mode(m, mode);
  }

  int width() const { return m.display.mode.width_px; }
  int height() const { return m.display.mode.height_px; }

  // Mode 13: the byte at y * 320 + x. Mode 2: bit 7 - x % 8 of the byte at
  // (y % 2) * 8192 + (y / 2) * 80 + x / 8.
  int pixel(int x, int y) const {
    if (m.display.mode.number == 13) return m.video.a000[static_cast<std::size_t>(y) * 320 + x];
    const std::size_t at = static_cast<std::size_t>(y % 2) * 8192 + (y / 2) * 80 + x / 8;
    return (m.video.b800[at] >> (7 - x % 8)) & 1;
  }

  std::set<Pixel> lit() const {
    std::set<Pixel> out;
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (pixel(x, y) != 0) out.insert({x, y});
    return out;
  }

  // Lit pixels as offsets from a centre.
  std::set<Pixel> lit_around(int cx, int cy) const {
    std::set<Pixel> out;
    for (const auto& [x, y] : lit()) out.insert({x - cx, y - cy});
    return out;
  }

  Pixel last_point() const {
    return {m.graphics.cursor.last_point.x, m.graphics.cursor.last_point.y};
  }

  platform::HeadlessHost host;
  Machine m;
};

using quib::test::error_of;

}  // namespace quib::machine::graphics::test
