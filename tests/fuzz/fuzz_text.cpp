/*
 * Gives text_input the bytes libFuzzer generates, valid only during the call.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/inputs/text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::text_input({data, size});
  return 0;
}
