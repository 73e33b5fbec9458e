// quib-picture INPUT.png OUTPUT --mode 13|2 [--offset N] [--dither floyd|ordered|none] [-y]
#include <iostream>

#include "platform/standard_descriptors.h"
#include "programs/picture/picture_options.h"

int main(int argc, char** argv) {
  if (!quib::platform::open_closed_standard_descriptors()) return 1;
  const auto parsed = quib::programs::parse_picture_options(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exit_code;
  return quib::programs::run_picture(*parsed.options, std::cerr);
}
