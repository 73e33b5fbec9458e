/*
 * Feeds each libFuzzer input to music_input, one call per input.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/inputs/music_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quib::fuzz::music_input({data, size});
  // Zero lets libFuzzer keep the input in its corpus.
  return 0;
}
