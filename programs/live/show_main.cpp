// QUIB_FIN and QUIBCGAH: the show of QUIB_LIVE_SHOW in a window, with sound.
#include "programs/live/live_show.h"

int main() { return quib::programs::run_live_show(QUIB_LIVE_SHOW).exit_code; }
