#pragma once
// The show's logo, "QUIB", as strokes: the distance from a point to the nearest stroke's centre
// line, in letter heights, with the letters' top-left corner at (0, 0).
#include "tools/assets/shapes.h"

namespace quib::assets {

inline constexpr double kLogoWidth = 2.48;  // in letter heights

double logo_distance(Vec p);

}  // namespace quib::assets
