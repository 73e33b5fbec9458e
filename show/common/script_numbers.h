#pragma once
// Shorthands for writing script expressions by the numeric rules: operands are widened to
// extended precision before any arithmetic, so every sum and product is exact and only the
// store (single) or the conversion (round_to_integer and friends) rounds.
#include "machine/numeric.h"
#include "machine/operations.h"

namespace quib::show {

using machine::Extended;
using machine::round_to_integer;
using machine::round_to_long;
using machine::round_to_word;
using machine::Single;
using machine::single;

// A script variable as an operand.
inline Extended ext(Single value) { return value; }

// The machine's next random number (random_next()), as an operand: each call takes one.
inline Extended next_random(machine::Operations& ops) { return ops.random_next(); }

// The single-precision constants that have no exact form.
inline constexpr Single kOneTenth = 0.1f;
inline constexpr Single kTwoTenths = 0.2f;
inline constexpr Single kMinusSixTenths = -0.6f;
inline constexpr Single kFourPointTwo = 4.2f;
inline constexpr Single kTenMillionth = 0.0000001f;

}  // namespace quib::show
