#pragma once
// The band-limited step used for every edge of the speaker signal: a Kaiser-windowed sinc
// integrated into a step, stored as its residual (band-limited step minus ideal step) at many
// fractional positions, so that an edge costs one short multiply-add run.
#include <cstddef>
#include <vector>

namespace quib::platform {

class BandLimitedStep {
 public:
  static constexpr int kHalfWidth = 16;  // samples on each side of an edge
  static constexpr int kTaps = 2 * kHalfWidth;
  static constexpr int kPhases = 512;          // fractional positions, linearly interpolated
  static constexpr double kCutoff = 0.45;      // of the sample rate
  static constexpr double kKaiserBeta = 10.0;  // stop band about 100 dB down

  // Built once, shared by every stream.
  static const BandLimitedStep& instance();

  // The residual for an edge that lies `phase / kPhases` of a sample before sample k0 (the
  // first sample at or after it): entry j belongs to sample k0 - kHalfWidth + j. Rows 0 to
  // kPhases exist, so row(phase + 1) is always there for interpolation.
  const float* row(int phase) const {
    return residuals_.data() + static_cast<std::size_t>(phase) * kTaps;
  }

 private:
  BandLimitedStep();
  std::vector<float> residuals_;
};

}  // namespace quib::platform
