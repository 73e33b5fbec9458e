#pragma once
// The live show programs: a show of the list, run on the live host.
#include <string_view>

#include "platform/live/live_program.h"

namespace quib::programs {

// Runs the show of that name ("vga" or "cga") as its program does, with the shows' icon on
// its window, the window named for the desktop entry `app_id` when one is given; exit code 1
// for a name that is no show.
platform::LiveRun run_live_show(std::string_view show_name,
                                platform::Console console = platform::Console::standard_streams,
                                std::string_view app_id = {});

}  // namespace quib::programs
