#pragma once
// Fitting an image to a screen of the show: it fills the 4:3 picture a monitor shows, its
// shape kept and its middle cropped, and is resampled to the mode's pixel grid, whose pixels
// are not square (mode 13 is 320 x 200, mode 2 640 x 200, both shown 4:3).
#include "media/picture_encoding.h"

namespace quib::programs {

// An image that already has the screen's size is taken pixel for pixel. Otherwise each screen
// pixel is the mean of the source area it covers.
media::GreyImage fit_to_screen(const media::GreyImage& source, int width, int height);

}  // namespace quib::programs
