#pragma once
// The circle loop of a greeting turn: k from 1 to 30 by the turn's random step, read afresh at
// every test and increment.
//
// A random step below about 2^-20 is lost when added to k, so the loop would never end, and a
// step a little above that makes it run millions of passes of ten tones each. The loop is
// therefore bounded: 3000 passes of ten 3-tick tones are 90000 player ticks, about 2.6 minutes,
// so no turn lasts much more than that. Every step that gives at most 3000 passes keeps its
// passes exactly.
#include <cstdint>

#include "show/common/counted_loop.h"

namespace quib::show::vga {

inline constexpr std::int64_t kMaxCirclePasses = 3000;

template <class Body>
std::int64_t circle_loop(Single& k, const Single& step, Body&& body) {
  return counted_loop(k, 1, 30, step, body, kMaxCirclePasses);
}

}  // namespace quib::show::vga
