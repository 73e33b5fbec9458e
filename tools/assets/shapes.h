#pragma once
// The small geometry the pictures are drawn with. Picture coordinates are those of a 4:3
// screen: x from 0 to 4/3 to the right, y from 0 to 1 downwards, whatever the pixel grid, so a
// circle stays round on both screens.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quib::assets {

struct Vec {
  double x = 0;
  double y = 0;
};

inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline double length(Vec a) { return std::sqrt(dot(a, a)); }

// Distance from p to the segment a-b.
inline double segment_distance(Vec p, Vec a, Vec b) {
  const Vec ab = b - a;
  const double t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
  return length(p - (a + ab * t));
}

// Where p lies in the ellipse of centre c and radii rx, ry: 0 at the centre, 1 on the edge.
inline double ellipse_radius(Vec p, Vec c, double rx, double ry) {
  const Vec q = p - c;
  return std::sqrt((q.x / rx) * (q.x / rx) + (q.y / ry) * (q.y / ry));
}

// Distance to the outline of an ellipse, near enough for strokes a few pixels wide.
inline double ellipse_outline_distance(Vec p, Vec c, double rx, double ry) {
  return std::abs(ellipse_radius(p, c, rx, ry) - 1.0) * std::min(rx, ry);
}

// A repeatable hash of a lattice point to 0..1.
inline double lattice_hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ seed;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Smooth value noise, 0..1, with features about 1 / scale apart.
inline double value_noise(Vec p, double scale, std::uint32_t seed) {
  const double x = p.x * scale;
  const double y = p.y * scale;
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = (x - fx) * (x - fx) * (3 - 2 * (x - fx));
  const double ty = (y - fy) * (y - fy) * (3 - 2 * (y - fy));
  const double a = lattice_hash(ix, iy, seed);
  const double b = lattice_hash(ix + 1, iy, seed);
  const double c = lattice_hash(ix, iy + 1, seed);
  const double d = lattice_hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

}  // namespace quib::assets
