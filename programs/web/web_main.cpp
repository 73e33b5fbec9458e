// The page's program: either show of the list on the browser back end. The page's glue calls
// these entry points; a run returns (asynchronously, for the page) when the show has ended and
// its sound has been heard, or when the page has stopped it.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>

#include "platform/time_of_day.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_program.h"
#include "show/shows.h"

namespace {

// How a run ended, as the page reads it.
enum RunAnswer : int {
  kEnded = 0,
  kStopped = 1,
  kFailed = 2,
  kUnknownShow = 3,
  kBadClock = 4,
};

double last_end_seconds = 0.0;

}  // namespace

extern "C" {

// Runs a show ("vga" or "cga") with the time of day "HH:MM:SS[.CC]" at its start, or the local
// time now when `clock` is empty; its sound at `sample_rate_hz`. Before `live_from_cycle` the
// run goes flat out, unseen and unheard.
EMSCRIPTEN_KEEPALIVE int quib_web_run(const char* show_name, const char* clock, int sample_rate_hz,
                                      double live_from_cycle) {
  using namespace quib;
  const auto show = show::find_show(show_name);
  if (!show) return kUnknownShow;
  platform::WebSettings settings;
  const std::string_view clock_text(clock);
  if (clock_text.empty()) {
    settings.start_time = platform::local_time_of_day();
  } else if (const auto fixed = platform::parse_time_of_day(clock_text)) {
    settings.start_time = *fixed;
  } else {
    return kBadClock;
  }
  settings.sample_rate_hz = sample_rate_hz;
  settings.live_from_cycle = static_cast<std::int64_t>(live_from_cycle);
  const platform::WebRun run = platform::run_web_program({show->build, show->script}, settings);
  last_end_seconds = run.end_seconds;
  switch (run.outcome) {
    case platform::WebOutcome::ended: return kEnded;
    case platform::WebOutcome::stopped: return kStopped;
    case platform::WebOutcome::failed: break;
  }
  platform::page::log_line(std::string(show->name) + ": " + run.why);
  return kFailed;
}

// The picture file that a show loads, for the page to fetch ahead; empty for no such show.
EMSCRIPTEN_KEEPALIVE const char* quib_web_picture_of(const char* show_name) {
  static std::string picture;
  const auto show = quib::show::find_show(show_name);
  picture = show ? std::string(show->picture) : std::string();
  return picture.c_str();
}

// The length in virtual time of the last run that ended, in seconds.
EMSCRIPTEN_KEEPALIVE double quib_web_last_end_seconds() { return last_end_seconds; }

}  // extern "C"
