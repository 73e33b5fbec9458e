#include "programs/live/live_show.h"

#include "show/shows.h"

namespace quib::programs {

platform::LiveRun run_live_show(std::string_view show_name) {
  const auto show = show::find_show(show_name);
  if (!show) {
    platform::LiveRun result;
    result.exit_code = 1;
    return result;
  }
  return platform::run_live_program({show->build, show->script});
}

}  // namespace quib::programs
