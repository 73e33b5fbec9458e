#pragma once
// A screen picture at another size the way the window shows it: each pixel first repeated a
// whole number of times (sharp), then the remaining fraction of the scale taken smoothly.
#include "platform/host.h"
#include "platform/live/screen_geometry.h"

namespace quib::platform {

ScreenPicture stretch_sharp(const ScreenPicture& picture, PixelSize size);

// The size of the 4:3 version of a screenshot: three times 320 x 240.
inline constexpr PixelSize kFourByThreeShot{960, 720};

}  // namespace quib::platform
