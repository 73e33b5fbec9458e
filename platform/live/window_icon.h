#pragma once
// A window's icon, as the window manager shows it in task bars and window lists.
#include <cstdint>
#include <span>

namespace quib::platform {

struct WindowIcon {
  int size = 0;                        // size × size pixels
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA, rows top to bottom; empty for no icon
};

}  // namespace quib::platform
