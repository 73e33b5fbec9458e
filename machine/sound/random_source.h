#pragma once
// The RandomSource: a 24-bit linear congruential generator with a fixed start state.
#include <cstdint>

namespace quib::machine::sound {

struct RandomSource {
  std::uint32_t seed = 327680;  // 050000h at program start
};

}  // namespace quib::machine::sound
