/*
 * Looks a show up by name, fills a live program with its build and script, the console, the app id
 * and the icon, and returns what the live host makes of it.
 */
#include "programs/live/live_show.h"

#include <string>

#include "programs/live/window_icon_table.h"
#include "show/shows.h"

namespace quib::programs {

platform::LiveRun run_live_show(std::string_view show_name, platform::Console console,
                                std::string_view app_id) {
  const auto show = show::find_show(show_name);
  if (!show) {
    platform::LiveRun result;
    result.exit_code = 1;
    return result;
  }
  platform::LiveProgram program;
  program.build = show->build;
  program.script = show->script;
  program.console = console;
  program.app_id = std::string(app_id);
  program.icon.size = kWindowIconSize;
  // Four bytes a pixel: a size of 48 would make 9216.
  program.icon.rgba = {kWindowIconRgba,
                       static_cast<std::size_t>(kWindowIconSize) * kWindowIconSize * 4};
  return platform::run_live_program(program);
}

}  // namespace quib::programs
