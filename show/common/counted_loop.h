#pragma once
// The scripts' counted loop: a single-precision counter k runs from a start value towards an
// end value in steps, and the body runs once for each value it takes.
//   - k starts at `from`; the end value is copied once, when the loop is entered;
//   - the step is read afresh at every test and every increment (pass a variable to have it
//     followed, or a constant);
//   - the test comes before every pass, the first included: with a negative step the loop ends
//     as soon as k < end, otherwise as soon as k > end;
//   - after each pass k becomes single(k + step), and when the loop ends k keeps the first
//     value that failed the test.
#include <cstdint>
#include <limits>

#include "machine/numeric.h"

namespace quib::show {

using machine::Extended;
using machine::Single;

// Runs `body` once a pass and returns the number of passes; a loop given `max_passes` stops
// after that many passes even if the test would still let it run.
template <class Body>
std::int64_t counted_loop(Single& k, Single from, Single to, const Single& step, Body&& body,
                          std::int64_t max_passes = std::numeric_limits<std::int64_t>::max()) {
  k = from;
  const Single end = to;
  std::int64_t passes = 0;
  while (passes < max_passes) {
    const bool done = step < 0 ? k < end : k > end;
    if (done) break;
    body();
    ++passes;
    k = machine::single(static_cast<Extended>(k) + static_cast<Extended>(step));
  }
  return passes;
}

}  // namespace quib::show
