#include "machine/numeric.h"

#include <cfenv>
#include <cmath>

#include "machine/run_time_error.h"

namespace quib::machine {

namespace {

// Nearest integer, ties to even, or error 6 when it falls outside [low, high] (NaN included).
long double rounded_within(Extended value, long double low, long double high, const Here& here) {
  const long double rounded = std::nearbyintl(value);  // the default mode rounds ties to even
  if (!(rounded >= low && rounded <= high)) throw RunTimeError(error::kOverflow, here.site());
  return rounded;
}

}  // namespace

std::int16_t round_to_integer(Extended value, Here here) {
  return static_cast<std::int16_t>(rounded_within(value, -32768.0L, 32767.0L, here));
}

std::int32_t round_to_long(Extended value, Here here) {
  return static_cast<std::int32_t>(rounded_within(value, -2147483648.0L, 2147483647.0L, here));
}

std::uint16_t round_to_word(Extended value, Here here) {
  const long double rounded = rounded_within(value, -32768.0L, 65535.0L, here);
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(rounded) & 0xFFFF);
}

}  // namespace quib::machine
