#include "tools/assets/icon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/assets/shapes.h"

namespace quib::assets {

namespace {

// Icon coordinates: the square from (0, 0) to (1, 1), y downwards.
constexpr double kCornerRadius = 0.2;
constexpr double kWaterline = 0.64;
constexpr Vec kMoon = {0.7, 0.3};
constexpr double kMoonRadius = 0.15;
constexpr Vec kHead = {0.38, 0.66};
constexpr Vec kTubeFoot = {0.47, 0.66};
constexpr Vec kTubeTop = {0.5, 0.2};
constexpr double kTubeHalfWidth = 0.045;
constexpr int kSamplesAcross = 5;  // samples a pixel, each way

using Rgb = std::array<double, 3>;

Rgb mix(Rgb a, Rgb b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

bool inside_square(Vec p) {
  // Distance past the inner square whose corners are rounded by kCornerRadius.
  const double dx = std::max(std::abs(p.x - 0.5) - (0.5 - kCornerRadius), 0.0);
  const double dy = std::max(std::abs(p.y - 0.5) - (0.5 - kCornerRadius), 0.0);
  return dx * dx + dy * dy <= kCornerRadius * kCornerRadius;
}

Rgb colour_at(Vec p) {
  // The snorkel in front: white and orange bands, a short bend to the mouthpiece at the top.
  if (segment_distance(p, kTubeFoot, kTubeTop) < kTubeHalfWidth ||
      segment_distance(p, kTubeTop, kTubeTop + Vec{-0.1, -0.03}) < kTubeHalfWidth * 0.9) {
    const bool white = std::fmod((p.y - kTubeTop.y + 1.0) / 0.09, 2.0) < 1.0;
    return white ? Rgb{0.98, 0.98, 0.96} : Rgb{1.0, 0.45, 0.12};
  }
  // The head just above the water, the mask's glass catching the moon.
  if (p.y < kWaterline + 0.01 && ellipse_radius(p, kHead, 0.13, 0.13) < 1) {
    if (ellipse_radius(p, kHead + Vec{-0.04, -0.06}, 0.075, 0.045) < 1) return {0.62, 0.82, 0.95};
    if (std::abs(p.y - (kHead.y - 0.06)) < 0.018) return {0.2, 0.5, 0.65};  // the mask's strap
    return {0.1, 0.11, 0.14};
  }
  if (p.y < kWaterline) {
    if (length(p - kMoon) < kMoonRadius) return {0.99, 0.96, 0.82};
    const Rgb sky = mix({0.03, 0.05, 0.2}, {0.17, 0.3, 0.55}, std::pow(p.y / kWaterline, 2.0));
    // The moon's glow.
    return mix(sky, {0.6, 0.65, 0.75}, 0.5 * std::exp(-(length(p - kMoon) - kMoonRadius) / 0.06));
  }
  // The sea, with the moon's path on it and a ripple around the head.
  const Rgb sea =
      mix({0.05, 0.22, 0.35}, {0.02, 0.08, 0.15}, (p.y - kWaterline) / (1 - kWaterline));
  const double ring = ellipse_radius(p, kHead, 0.26, 0.09);
  if (ring > 0.95 && ring < 1.15) return mix(sea, {0.55, 0.7, 0.85}, 0.7);
  // The moon's path: streaks of uneven length, widening towards the viewer.
  const double depth = (p.y - kWaterline) / (1 - kWaterline);
  const auto streak = static_cast<std::int64_t>(std::floor((p.y - kWaterline) / 0.04));
  const double reach = (0.04 + 0.12 * depth) * (0.4 + 0.6 * lattice_hash(streak, 0, 7));
  if (streak % 2 == 1 && std::abs(p.x - kMoon.x) < reach) return mix(sea, {0.95, 0.92, 0.75}, 0.75);
  return sea;
}

}  // namespace

RgbaImage draw_icon(int size) {
  RgbaImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb sum{};
      int covered = 0;
      for (int sy = 0; sy < kSamplesAcross; ++sy)
        for (int sx = 0; sx < kSamplesAcross; ++sx) {
          const Vec p = {(x + (sx + 0.5) / kSamplesAcross) / size,
                         (y + (sy + 0.5) / kSamplesAcross) / size};
          if (!inside_square(p)) continue;
          const Rgb c = colour_at(p);
          for (int i = 0; i < 3; ++i) sum[i] += c[i];
          ++covered;
        }
      std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // Colour averaged over the covered samples, so the square's edge does not darken.
      for (int i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(
            covered == 0 ? 0 : std::lround(std::clamp(sum[i] / covered, 0.0, 1.0) * 255));
      out[3] = static_cast<std::uint8_t>(
          std::lround(255.0 * covered / (kSamplesAcross * kSamplesAcross)));
    }
  }
  return image;
}

}  // namespace quib::assets
