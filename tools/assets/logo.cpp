/*
 * Measures how far a point lies from the nearest stroke of four letters. Each letter takes the
 * minimum over its segments and ellipse outlines, and logo_distance the minimum over the letters.
 * A caller sets the strokes' thickness by comparing that distance with a threshold.
 */
#include "tools/assets/logo.h"

#include <algorithm>
#include <limits>

namespace quib::assets {

namespace {

// Loses to any real distance in std::min, so a half outline drops out on its hidden side.
constexpr double kFar = std::numeric_limits<double>::max();

// The outline of an ellipse on one side only of a line x = split (right) or y = split (below).
double right_half_outline(Vec p, Vec c, double rx, double ry) {
  return p.x >= c.x ? ellipse_outline_distance(p, c, rx, ry) : kFar;
}
double lower_half_outline(Vec p, Vec c, double rx, double ry) {
  return p.y >= c.y ? ellipse_outline_distance(p, c, rx, ry) : kFar;
}

double letter_q(Vec p) {
  return std::min(ellipse_outline_distance(p, {0.32, 0.5}, 0.32, 0.5),
                  segment_distance(p, {0.42, 0.7}, {0.7, 1.02}));
}

// The bowl spans x 1.1 ± 0.3, so it meets the stems at 0.8 and 1.4, where they end at y 0.6.
double letter_u(Vec p) {
  return std::min({segment_distance(p, {0.8, 0}, {0.8, 0.6}),
                   segment_distance(p, {1.4, 0}, {1.4, 0.6}),
                   lower_half_outline(p, {1.1, 0.6}, 0.3, 0.4)});
}

double letter_i(Vec p) {
  return std::min({segment_distance(p, {1.62, 0}, {1.62, 1}),
                   segment_distance(p, {1.5, 0}, {1.74, 0}),
                   segment_distance(p, {1.5, 1}, {1.74, 1})});
}

// The bowls meet at y 0.47, and the lower one reaches x 2.2 + 0.28 = 2.48, which is kLogoWidth.
double letter_b(Vec p) {
  return std::min(
      {segment_distance(p, {1.92, 0}, {1.92, 1}), segment_distance(p, {1.92, 0}, {2.15, 0}),
       segment_distance(p, {1.92, 0.47}, {2.2, 0.47}), segment_distance(p, {1.92, 1}, {2.2, 1}),
       right_half_outline(p, {2.15, 0.235}, 0.24, 0.235),
       right_half_outline(p, {2.2, 0.735}, 0.28, 0.265)});
}

}  // namespace

double logo_distance(Vec p) {
  return std::min({letter_q(p), letter_u(p), letter_i(p), letter_b(p)});
}

}  // namespace quib::assets
