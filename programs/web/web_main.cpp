// The page's program: either show of the list on the browser back end. The page's glue calls
// these entry points; a run returns (asynchronously, for the page) when the show has ended and
// its sound has been heard, or when the page has stopped it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>
#include <fmt/format.h>

#include "platform/jumps.h"
#include "platform/show_survey.h"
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

// The page's names of the jumps.
std::optional<quib::platform::TransportAction> action_named(std::string_view name) {
  using quib::platform::TransportAction;
  if (name == "next") return TransportAction::next_scene;
  if (name == "previous") return TransportAction::previous_scene;
  if (name == "forward") return TransportAction::forward;
  if (name == "back") return TransportAction::back;
  if (name == "restart") return TransportAction::restart;
  return std::nullopt;
}

// The scenes as the page hands them in: their ticks alone, in order.
std::vector<quib::platform::SceneStart> scenes_at(const std::int32_t* ticks, int count) {
  std::vector<quib::platform::SceneStart> scenes(static_cast<std::size_t>(std::max(0, count)));
  for (std::size_t i = 0; i < scenes.size(); ++i) scenes[i].tick = ticks[i];
  return scenes;
}

double last_end_seconds = 0.0;
// How far ahead the sound is made: kept from run to run, as a seek starts a new run.
quib::platform::SoundLead sound_lead;

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// A JSON string of plain text: the scene names are short ASCII phrases.
std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
  }
  return quoted + "\"";
}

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
  settings.sound_lead = &sound_lead;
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

// The scenes and the length of a show run from `clock` ("HH:MM:SS[.CC]"), learned by a run in
// virtual time that waits for nothing, so that it may run while a live run is suspended. The
// show's picture is handed in, fetched by the page (`picture_size` < 0: the page found none).
// The answer is JSON, {"length":CYCLES,"scenes":[[TICK,NAME],...]}, or empty when the show
// cannot run to its end.
EMSCRIPTEN_KEEPALIVE const char* quib_web_survey(const char* show_name, const char* clock,
                                                 const std::uint8_t* picture, int picture_size) {
  using namespace quib;
  static std::string answer;
  answer.clear();
  const auto show = show::find_show(show_name);
  const auto start = platform::parse_time_of_day(clock);
  if (!show || !start) return answer.c_str();
  platform::SurveyInputs inputs;
  inputs.build = show->build;
  inputs.script = show->script;
  inputs.start_time = *start;
  inputs.open_file = [&](std::string_view name) {
    machine::OpenResult result;
    if (picture_size >= 0 && same_name(name, show->picture)) {
      result.file =
          platform::readable_bytes(std::vector<std::uint8_t>(picture, picture + picture_size));
    } else {
      result.failure = machine::OpenFailure::not_found;
    }
    return result;
  };
  const auto survey = platform::survey_show(inputs);
  if (!survey) return answer.c_str();
  answer = fmt::format("{{\"length\":{},\"scenes\":[", survey->length_cycles);
  for (std::size_t i = 0; i < survey->scenes.size(); ++i) {
    answer += fmt::format("{}[{},{}]", i == 0 ? "" : ",", survey->scenes[i].tick,
                          json_string(survey->scenes[i].name));
  }
  answer += "]}";
  return answer.c_str();
}

// The picture file that a show loads, for the page to fetch ahead; empty for no such show.
EMSCRIPTEN_KEEPALIVE const char* quib_web_picture_of(const char* show_name) {
  static std::string picture;
  const auto show = quib::show::find_show(show_name);
  picture = show ? std::string(show->picture) : std::string();
  return picture.c_str();
}

// How a run can end, as quib_web_run answers: {"ended":0,"stopped":1,...}.
EMSCRIPTEN_KEEPALIVE const char* quib_web_run_answers() {
  static const std::string answers =
      fmt::format(R"({{"ended":{},"stopped":{},"failed":{},"unknownShow":{},"badClock":{}}})",
                  int{kEnded}, int{kStopped}, int{kFailed}, int{kUnknownShow}, int{kBadClock});
  return answers.c_str();
}

// Where a jump ("next", "previous", "forward", "back" or "restart") from `position_tick`
// lands, as in the window, among the scenes starting at `scene_ticks` in a run of
// `length_tick` (< 0: not known yet); -1 where it goes nowhere.
EMSCRIPTEN_KEEPALIVE double quib_web_jump_target(const char* action, double position_tick,
                                                 const std::int32_t* scene_ticks, int scene_count,
                                                 double length_tick) {
  const auto known = action_named(action);
  if (!known) return -1;
  const auto target = quib::platform::jump_target(
      *known, static_cast<std::int64_t>(position_tick), scenes_at(scene_ticks, scene_count),
      length_tick < 0 ? std::nullopt : std::optional(static_cast<std::int64_t>(length_tick)));
  return target ? static_cast<double>(*target) : -1;
}

// The scene that `tick` is in, as an index of the scenes starting at `scene_ticks`; -1 before
// the first.
EMSCRIPTEN_KEEPALIVE int quib_web_scene_at(double tick, const std::int32_t* scene_ticks,
                                           int scene_count) {
  const auto scenes = scenes_at(scene_ticks, scene_count);
  const auto* scene = quib::platform::scene_at(scenes, static_cast<std::int64_t>(tick));
  return scene ? static_cast<int>(scene - scenes.data()) : -1;
}

// The length in virtual time of the last run that ended, in seconds.
EMSCRIPTEN_KEEPALIVE double quib_web_last_end_seconds() { return last_end_seconds; }

}  // extern "C"
