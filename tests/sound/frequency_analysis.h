#pragma once
// Measuring rendered sound: a windowed power spectrum by a small radix-2 FFT, and the
// fractional sample position of a level step.
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace quib::test {

// Power of each bin 0 to n/2 of `samples` (n a power of two) under a 4-term Blackman-Harris
// window, whose side lobes lie 92 dB down.
inline std::vector<double> power_spectrum(std::span<const std::int16_t> samples) {
  const std::size_t n = samples.size();
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double w =
        0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    x[i] = w * samples[i];
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit-reversed order
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step =
        std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t start = 0; start < n; start += len) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const auto a = x[start + k];
        const auto b = x[start + k + len / 2] * w;
        x[start + k] = a + b;
        x[start + k + len / 2] = a - b;
      }
    }
  }
  std::vector<double> power(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(x[k]);
  return power;
}

// Where the signal crosses halfway between its levels `reach` samples before and after the
// sample `near`, with linear interpolation between samples: the centre of a band-limited step.
inline double step_position(std::span<const std::int16_t> s, std::size_t near,
                            std::size_t reach = 24) {
  const double before = s[near - reach];
  const double after = s[near + reach];
  const double middle = (before + after) / 2;
  const bool rising = after > before;
  for (std::size_t i = near - reach; i < near + reach; ++i) {
    const double a = s[i], b = s[i + 1];
    if (rising ? (a < middle && b >= middle) : (a > middle && b <= middle))
      return static_cast<double>(i) + (middle - a) / (b - a);
  }
  return -1.0;
}

// The sample with the largest rise (or fall) to the next one, in [from, to).
inline std::size_t steepest(std::span<const std::int16_t> s, std::size_t from, std::size_t to,
                            bool rising) {
  std::size_t best = from;
  int best_change = 0;
  for (std::size_t i = from; i + 1 < to; ++i) {
    const int change = (s[i + 1] - s[i]) * (rising ? 1 : -1);
    if (change > best_change) {
      best_change = change;
      best = i;
    }
  }
  return best;
}

}  // namespace quib::test
