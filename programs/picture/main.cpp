// quib-picture INPUT.png OUTPUT --mode 13|2 [--offset N] [--dither floyd|ordered|none] [-y]
#include <cstdio>
#include <iostream>

#include "programs/end_signals.h"
#include "programs/failure_text.h"
#include "programs/picture/picture_options.h"
#include "programs/standard_descriptors.h"
#include "programs/standard_output.h"

int main(int argc, char** argv) {
  if (!quib::programs::open_closed_standard_descriptors()) return 1;
  quib::programs::end_on_signals("quib-picture");
  try {
    const auto parsed = quib::programs::parse_picture_options(argc, argv, std::cout, std::cerr);
    if (!parsed.options) {
      // Help or the version: done once it has been written.
      if (parsed.exit_code != quib::programs::kPictureDone) return parsed.exit_code;
      return quib::programs::finish_standard_output("quib-picture", parsed.exit_code);
    }
    return quib::programs::run_picture(*parsed.options, std::cerr);
  } catch (const std::exception& e) {
    // Memory that ran out, or any other failure nobody foresaw: the output's temporary has
    // unwound by now.
    std::fprintf(stderr, "quib-picture: %s\n", quib::programs::failure_text(e).c_str());
    return quib::programs::kPictureIoFailed;
  }
}
