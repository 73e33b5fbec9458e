#pragma once
// The random source and the clock.
#include "machine/machine.h"

namespace quib::machine::sound {

float random_next(RandomSource& source);
float random_with(RandomSource& source, float x);
void reseed_random(RandomSource& source, double value);

// Seconds since midnight, as a single, from the time of day that the virtual clock has reached.
float clock_seconds(const Machine& m);

}  // namespace quib::machine::sound
