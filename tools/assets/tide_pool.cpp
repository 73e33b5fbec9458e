#include "tools/assets/tide_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/assets/logo.h"

namespace quib::assets {

namespace {

constexpr double kHorizon = 0.47;  // where the sea meets the sky
constexpr double kShore = 0.6;     // where the rocks of the shore begin
constexpr Vec kMoon = {1.06, 0.17};
constexpr double kMoonRadius = 0.075;
constexpr Vec kPoolCentre = {0.62, 0.8};
constexpr double kPoolRx = 0.44;
constexpr double kPoolRy = 0.13;
constexpr Vec kSnorkeller = {0.86, 0.785};  // where the head breaks the surface
constexpr Vec kLogoCorner = {0.07, 0.07};
constexpr double kLogoHeight = 0.17;

double mix(double a, double b, double t) { return a + (b - a) * t; }

// A small fixed generator for laying out stars and boulders the same way on every build.
class Scatter {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }
  double between(double low, double high) { return low + (high - low) * next(); }

 private:
  std::uint64_t state_ = 20130813;
};

}  // namespace

TidePool::TidePool() {
  Scatter scatter;
  for (int i = 0; i < 170; ++i) {
    const Vec at = {scatter.between(0, 4.0 / 3.0), scatter.between(0, kHorizon - 0.02)};
    const double size = scatter.next();
    stars_.push_back({at, 0.0015 + 0.0035 * size * size, size > 0.93 ? 1.0 : 0.0});
  }
  // Shore rocks along the waterline, then the rim of the pool, back to front.
  for (double x = -0.05; x < 1.4; x += scatter.between(0.07, 0.13))
    boulders_.push_back({{x, kShore + scatter.between(-0.01, 0.03)},
                         scatter.between(0.05, 0.09),
                         scatter.between(0.025, 0.045)});
  const Boulder rim[] = {
      {{0.12, 0.74}, 0.14, 0.09}, {{0.05, 0.93}, 0.17, 0.12}, {{1.2, 0.72}, 0.16, 0.1},
      {{1.28, 0.9}, 0.16, 0.13},  {{0.3, 0.99}, 0.16, 0.07},  {{0.62, 1.02}, 0.2, 0.07},
      {{0.98, 1.0}, 0.18, 0.075}, {{1.1, 0.66}, 0.09, 0.045}, {{0.24, 0.67}, 0.1, 0.04}};
  for (const Boulder& b : rim) boulders_.push_back(b);
}

double TidePool::sky(Vec p) const {
  // Deep at the top, lighter towards the horizon, with the moon's glow around it.
  double v = mix(0.04, 0.26, std::pow(p.y / kHorizon, 2.0));
  const double to_moon = length(p - kMoon);
  v += 0.35 * std::exp(-(to_moon - kMoonRadius) / 0.07);
  for (const Star& s : stars_) {
    const Vec d = p - s.at;
    if (length(d) < s.radius) v = std::max(v, 0.95);
    // The brightest stars get four short spikes.
    if (s.glow > 0 && (std::abs(d.x) < 0.0015 || std::abs(d.y) < 0.0015) && length(d) < 0.018)
      v = std::max(v, 0.75);
  }
  if (to_moon < kMoonRadius) {
    v = 0.97;
    // Seas on the moon's face.
    const Vec seas[] = {{-0.025, -0.02}, {0.02, 0.015}, {-0.01, 0.03}, {0.03, -0.03}};
    const double sizes[] = {0.022, 0.028, 0.012, 0.01};
    for (int i = 0; i < 4; ++i)
      if (length(p - (kMoon + seas[i])) < sizes[i]) v = 0.86;
  }
  return std::min(v, 1.0);
}

double TidePool::sea(Vec p) const {
  const double depth = (p.y - kHorizon) / (kShore - kHorizon);
  double v = mix(0.2, 0.08, depth);
  // The moon's path on the sea: short bright streaks in a band that widens towards the shore.
  const double half_width = 0.03 + 0.12 * depth;
  const double off = std::abs(p.x - kMoon.x) / half_width;
  if (off < 1.0) {
    const double streak = value_noise({p.x * 0.6, p.y * 9}, 60, 7);
    if (streak > 0.55 + 0.35 * off) v = mix(0.55, 0.95, 1.0 - off);
  }
  return v;
}

double TidePool::pool(Vec p) const {
  const double r = ellipse_radius(p, kPoolCentre, kPoolRx, kPoolRy);
  // Darker at the edge, a little light in the middle, with a faint sandy floor.
  double v = mix(0.34, 0.14, r * r) + 0.06 * (value_noise(p, 90, 3) - 0.5);
  // A starfish and an anemone on the floor, softened by the water above them.
  const Vec star = p - Vec{0.45, 0.84};
  const double angle = std::atan2(star.y * 1.6, star.x);
  const double arm = 0.05 * (0.45 + 0.55 * std::pow(std::abs(std::cos(2.5 * angle)), 3.0));
  if (length({star.x, star.y * 1.6}) < arm) v = 0.62 + 0.1 * value_noise(p, 400, 11);
  const Vec anemone = p - Vec{0.3, 0.8};
  const double reach = length({anemone.x, anemone.y * 1.5});
  const double tentacles = std::abs(std::sin(9 * std::atan2(anemone.y * 1.5, anemone.x)));
  if (reach < 0.012)
    v = 0.7;
  else if (reach < 0.045 && tentacles > 0.55 + 10 * (reach - 0.012))
    v = 0.5;
  // Pebbles.
  const Vec pebbles[] = {{0.62, 0.87}, {0.66, 0.875}, {0.7, 0.73}, {0.38, 0.9}, {1.0, 0.86}};
  for (const Vec& at : pebbles)
    if (ellipse_radius(p, at, 0.014, 0.008) < 1) v = 0.42;
  // Ripples spreading from the snorkeller, and the moon mirrored in the water.
  const double ring = ellipse_radius(p, kSnorkeller, 1.0, 0.45) / 0.02;
  if (ring > 3 && ring < 14 && std::fmod(ring, 2.6) < 0.7) v = mix(v, 0.85, 1.0 - ring / 15);
  const Vec mirror = {kMoon.x - 0.28, 0.72};
  const double glint = ellipse_radius(p, mirror, 0.05, 0.012);
  if (glint < 1 && value_noise({p.x, p.y * 6}, 80, 5) > 0.35) v = mix(0.95, v, glint * glint);
  return std::clamp(v, 0.0, 1.0);
}

double TidePool::shore(Vec p) const {
  // Flat wet rock between the boulders: dark, with a little texture.
  return 0.07 + 0.08 * value_noise(p, 40, 9) + 0.03 * value_noise(p, 200, 13);
}

double TidePool::boulder(Vec p) const {
  // Lit from the moon, up and to the right; the last boulder drawn lies in front.
  const double light[3] = {0.45, -0.6, 0.66};
  for (auto b = boulders_.rbegin(); b != boulders_.rend(); ++b) {
    const double u = (p.x - b->centre.x) / b->rx;
    const double w = (p.y - b->centre.y) / b->ry;
    const double r2 = u * u + w * w;
    if (r2 >= 1) continue;
    const double z = std::sqrt(1 - r2);
    const double lit = std::max(0.0, u * light[0] + w * light[1] + z * light[2]);
    const double grain = value_noise(p, 120, 17);
    return std::clamp(0.05 + 0.42 * lit * lit * (0.75 + 0.5 * grain), 0.0, 1.0);
  }
  return -1;
}

double TidePool::snorkel(Vec p, double beneath) const {
  // The tube: up from behind the head, in bright bands, bent over at the top to a mouth.
  const Vec foot = kSnorkeller + Vec{0.035, -0.01};
  const Vec top = {foot.x + 0.012, 0.53};
  const double tube = segment_distance(p, foot, top);
  if (tube < 0.012) {
    const bool band = std::fmod((p.y - top.y) / 0.028, 2.0) < 1.0;
    const double edge = tube / 0.012;
    return (band ? 0.95 : 0.55) * (1.0 - 0.45 * edge * edge);
  }
  if (segment_distance(p, top, top + Vec{-0.03, -0.012}) < 0.011) return 0.95;
  // The head just above the water, the mask's glass catching the moon, the strap around.
  if (p.y < kSnorkeller.y + 0.005 && ellipse_radius(p, kSnorkeller, 0.07, 0.05) < 1) {
    const Vec glass = kSnorkeller + Vec{-0.035, -0.018};
    const double g = ellipse_radius(p, glass, 0.03, 0.016);
    if (g < 1) return (p.x - glass.x) + (p.y - glass.y) * 0.5 < -0.004 ? 0.9 : 0.45;
    if (g < 1.35) return 0.2;
    if (std::abs(p.y - (glass.y - 0.002)) < 0.0045) return 0.6;
    // The back of the head, moonlit like the rocks.
    const double u = (p.x - kSnorkeller.x) / 0.07;
    const double w = (p.y - kSnorkeller.y) / 0.05;
    const double z = std::sqrt(std::max(0.0, 1 - u * u - w * w));
    const double lit = std::max(0.0, 0.45 * u - 0.6 * w + 0.66 * z);
    return 0.08 + 0.55 * lit * lit * (0.8 + 0.4 * value_noise(p, 300, 21));
  }
  return beneath;
}

double TidePool::logo(Vec p, double beneath) const {
  const Vec q = (p - kLogoCorner) * (1.0 / kLogoHeight);
  if (q.x < -0.3 || q.x > kLogoWidth + 0.3 || q.y < -0.3 || q.y > 1.3) return beneath;
  const double d = logo_distance(q);
  constexpr double kStroke = 0.085;
  if (d < kStroke) return mix(1.0, 0.72, std::clamp(q.y, 0.0, 1.0));  // lit from above
  if (d < kStroke + 0.06) return 0.0;                                 // a black outline
  return beneath;
}

double TidePool::brightness(Vec p) const {
  double v = 0;
  if (p.y < kHorizon) {
    v = logo(p, sky(p));
  } else if (ellipse_radius(p, kPoolCentre, kPoolRx, kPoolRy) < 1) {
    v = pool(p);
  } else if (p.y < kShore) {
    v = sea(p);
  } else {
    v = shore(p);
  }
  const double rock = boulder(p);
  if (rock >= 0) v = rock;
  return snorkel(p, v);
}

}  // namespace quib::assets
