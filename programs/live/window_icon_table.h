#pragma once
// The window's icon: the desktop icon's own drawing at the size that window managers show,
// made into a table at build time by quib-draw-icon.
#include <cstdint>

namespace quib::programs {

extern const int kWindowIconSize;
extern const std::uint8_t kWindowIconRgba[];  // kWindowIconSize² pixels of 8-bit RGBA

}  // namespace quib::programs
