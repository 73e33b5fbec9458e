/*
 * Drives picture_input from libFuzzer, which may also pass zero bytes.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/inputs/picture_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::picture_input({data, size});
  return 0;
}
