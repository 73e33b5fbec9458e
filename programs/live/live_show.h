#pragma once
// The live show programs: a show of the list, run on the live host.
#include <string_view>

#include "platform/live/live_program.h"

namespace quib::programs {

// Runs the show of that name ("vga" or "cga") as its program does; exit code 1 for a name
// that is no show.
platform::LiveRun run_live_show(std::string_view show_name);

}  // namespace quib::programs
