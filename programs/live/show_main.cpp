// QUIB_FIN and QUIBCGAH: the show of QUIB_LIVE_SHOW in a window, with sound.
#include <cstdio>
#include <cstring>

#include "platform/standard_descriptors.h"
#include "programs/live/live_show.h"
#include "programs/version.h"

int main(int argc, char** argv) {
  if (!quib::platform::open_closed_standard_descriptors()) return 1;
  // The show takes no arguments and ignores any it is given; --version alone is the one
  // exception, so that a packaged program can say what it is.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", QUIB_LIVE_PROGRAM, quib::programs::kVersion);
    return 0;
  }
  return quib::programs::run_live_show(QUIB_LIVE_SHOW).exit_code;
}
