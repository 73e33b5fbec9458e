/*
 * Runs console_input on each libFuzzer input; a broken promise there aborts.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/inputs/console_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::console_input({data, size});
  return 0;
}
