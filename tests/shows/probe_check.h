#pragma once
// Follows one run of the probe routine through a trace, checking every call against the
// routine's steps: the scan of x 0 to 110 and y 0 to 8 four times over with a circle at
// (4x + 90, 3y + 90) for every lit pixel, a tone after each row, the blanking box, the tune and
// the 939 passes of the falling sweep.
#include <cstdint>

#include "trace_reader.h"

namespace quib::test {

enum class ScanColour { random, probed };

struct ProbeCounts {
  int row_tones = 0;
  int sweep_tones = 0;
  int scan_circles = 0;
  int lowest_sweep_hz = 1 << 30;
  int highest_sweep_hz = 0;
};

ProbeCounts read_probe_run(TraceReader& r, ScanColour colour);

}  // namespace quib::test
