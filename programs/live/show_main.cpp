// QUIB_FIN and QUIBCGAH: the show of QUIB_LIVE_SHOW in a window, with sound.
#include <cstdio>
#include <cstring>

#include "platform/standard_descriptors.h"
#include "programs/live/live_show.h"
#include "programs/version.h"

int main(int argc, char** argv) {
  if (!quib::platform::open_closed_standard_descriptors()) return 1;
  // The show takes no arguments and ignores any it is given, with two exceptions, each only
  // as the one argument: --version, so that a packaged program can say what it is, and
  // --from-menu, which the desktop entries give, so that the window is the console whatever
  // the session has made of standard input and output.
  const bool alone = argc == 2;
  if (alone && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", QUIB_LIVE_PROGRAM, quib::programs::kVersion);
    return 0;
  }
  const bool from_menu = alone && std::strcmp(argv[1], "--from-menu") == 0;
  const auto console =
      from_menu ? quib::platform::Console::window : quib::platform::Console::standard_streams;
  return quib::programs::run_live_show(QUIB_LIVE_SHOW, console, QUIB_APP_ID).exit_code;
}
