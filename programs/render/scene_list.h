// quib-render --scenes: the show's scenes, one line each, from a run in virtual time.
#pragma once

#include "programs/render/render_options.h"
#include "show/shows.h"

namespace quib::programs {

// One line a scene: its first tick, its time from the start (m:ss.cc, truncated), its name.
// Returns the program's exit code.
int list_scenes(const show::Show& show, const RenderOptions& o);

}  // namespace quib::programs
