#pragma once
// The numeric rules of the scripts. Every script value is a single (32-bit IEEE float);
// expressions are evaluated in extended precision (the x87's 64-bit significand, which is
// `long double` here) and rounded to single when stored or passed as a single. Conversions to
// integers round to nearest with ties to even, from the unrounded extended value.
#include <cstdint>

#include "machine/call_site.h"

namespace quib::machine {

using Single = float;
using Extended = long double;
static_assert(sizeof(Extended) > sizeof(double), "extended precision needs the x87 long double");

// Rounds an extended value to single precision, to nearest with ties to even.
inline Single single(Extended value) { return static_cast<Single>(value); }

// To a 16-bit signed integer; error 6 "Overflow" outside -32768 to 32767.
std::int16_t round_to_integer(Extended value, Here here = {});
// To a 32-bit signed integer; error 6 outside -2^31 to 2^31 - 1.
std::int32_t round_to_long(Extended value, Here here = {});
// To a 16-bit word: 0 to 65535 as it is, -32768 to -1 as its two's complement; else error 6.
std::uint16_t round_to_word(Extended value, Here here = {});

}  // namespace quib::machine
