// quib-picture INPUT.png OUTPUT --mode 13|2 [--offset N] [--dither floyd|ordered|none] [-y]
#include <iostream>

#include "platform/standard_descriptors.h"
#include "programs/picture/picture_options.h"

int main(int argc, char** argv) {
  quib::platform::open_closed_standard_descriptors();
  const auto parsed = quib::programs::parse_picture_options(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exit_code;
  return quib::programs::run_picture(*parsed.options, std::cerr);
}
