#include "platform/band_limited_step.h"

#include <cmath>
#include <numbers>

namespace quib::platform {

namespace {

// The zeroth-order modified Bessel function, by its power series.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double quarter_x2 = x * x / 4.0;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    term *= quarter_x2 / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

// The windowed sinc low-pass at t samples from its centre.
double impulse(double t) {
  constexpr double kHalf = BandLimitedStep::kHalfWidth;
  const double ratio = t / kHalf;
  if (std::abs(ratio) >= 1.0) return 0.0;
  const double window = bessel_i0(BandLimitedStep::kKaiserBeta * std::sqrt(1.0 - ratio * ratio)) /
                        bessel_i0(BandLimitedStep::kKaiserBeta);
  const double x = 2.0 * BandLimitedStep::kCutoff * t;
  const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  return 2.0 * BandLimitedStep::kCutoff * sinc * window;
}

}  // namespace

const BandLimitedStep& BandLimitedStep::instance() {
  static const BandLimitedStep table;
  return table;
}

BandLimitedStep::BandLimitedStep() {
  // The step is the running integral of the impulse on a grid four times finer than the
  // table, by the trapezoid rule, scaled so that it ends at exactly 1.
  constexpr int kFine = 4;
  constexpr int kPerSample = kPhases * kFine;
  constexpr int kPoints = kTaps * kPerSample + 1;
  std::vector<double> step(kPoints, 0.0);
  double previous = impulse(-kHalfWidth);
  for (int i = 1; i < kPoints; ++i) {
    const double value = impulse(-kHalfWidth + static_cast<double>(i) / kPerSample);
    step[static_cast<std::size_t>(i)] =
        step[static_cast<std::size_t>(i - 1)] + (previous + value) / (2.0 * kPerSample);
    previous = value;
  }
  const double total = step.back();

  residuals_.assign(static_cast<std::size_t>(kPhases + 1) * kTaps, 0.0f);
  for (int phase = 0; phase <= kPhases; ++phase) {
    for (int j = 0; j < kTaps; ++j) {
      // Sample k0 - kHalfWidth + j lies (j - kHalfWidth) + phase / kPhases samples after the edge.
      const int offset = j - kHalfWidth;
      const int index = (offset + kHalfWidth) * kPerSample + phase * kFine;
      const double band_limited = step[static_cast<std::size_t>(index)] / total;
      const double ideal = offset >= 0 ? 1.0 : 0.0;
      residuals_[static_cast<std::size_t>(phase) * kTaps + static_cast<std::size_t>(j)] =
          static_cast<float>(band_limited - ideal);
    }
  }
}

}  // namespace quib::platform
