// QUIB_FIN and QUIBCGAH: the show of QUIB_LIVE_SHOW in a window, with sound.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "programs/failure_text.h"
#include "programs/live/live_show.h"
#include "programs/standard_descriptors.h"
#include "programs/standard_output.h"
#include "programs/version.h"

int main(int argc, char** argv) {
  if (!quib::programs::open_closed_standard_descriptors()) return 1;
  // The show takes no arguments and ignores any it is given, with two exceptions, each only
  // as the one argument: --version, so that a packaged program can say what it is, and
  // --from-menu, which the desktop entries give, so that the window is the console whatever
  // the session has made of standard input and output.
  const bool alone = argc == 2;
  if (alone && std::strcmp(argv[1], "--version") == 0) {
    errno = 0;
    std::printf("%s %s\n", QUIB_LIVE_PROGRAM, quib::programs::kVersion);
    return quib::programs::finish_standard_output(QUIB_LIVE_PROGRAM, 0);
  }
  const bool from_menu = alone && std::strcmp(argv[1], "--from-menu") == 0;
  const auto console =
      from_menu ? quib::platform::Console::window : quib::platform::Console::standard_streams;
  try {
    return quib::programs::run_live_show(QUIB_LIVE_SHOW, console, QUIB_APP_ID).exit_code;
  } catch (const std::exception& e) {
    // Memory that ran out, or any other failure nobody foresaw: the recording has been
    // finished as the show unwound.
    std::fprintf(stderr, "%s: %s\n", QUIB_LIVE_PROGRAM, quib::programs::failure_text(e).c_str());
    return 1;
  }
}
