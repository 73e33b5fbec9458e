#include "programs/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace quib::programs {

int finish_standard_output(const char* program, int exit_code) {
  // The stream writes through standard output's buffer, and its flush flushes that. A write
  // that failed before (a line's end flushes) left its errno, which the caller cleared first.
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && std::ferror(stdout) == 0 && std::cout.good()) return exit_code;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
               std::strerror(reason != 0 ? reason : EIO));
  return 1;
}

}  // namespace quib::programs
