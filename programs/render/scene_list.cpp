/*
 * Runs the show through platform::survey_show with the chosen directory, clock and redirection,
 * then prints the scenes it found in the order the survey gives them. A failed survey prints no
 * scenes.
 */
#include "programs/render/scene_list.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "machine/time_base.h"
#include "platform/show_survey.h"
#include "programs/render/exit_codes.h"
#include "programs/standard_output.h"

namespace quib::programs {

int list_scenes(const show::Show& show, const RenderOptions& o) {
  platform::SurveyInputs inputs;
  inputs.build = show.build;
  inputs.script = show.script;
  inputs.directory = o.directory;
  inputs.start_time = o.start_time;
  inputs.stdout_redirected = !o.stdout_file.empty();
  const auto survey = platform::survey_show(inputs);
  if (!survey) {
    std::fprintf(stderr, "quib-render: the show could not run to its end\n");
    return kExitOutputFailed;
  }
  // Keeps an errno left by the survey from being taken for one set while printing.
  errno = 0;
  for (const platform::SceneStart& scene : survey->scenes) {
    // Whole hundredths are split for printing: 12345 gives 123 seconds and .45, and 7 gives .07
    // through the zero padding.
    const std::int64_t hundredths =
        machine::rescale_down(machine::cycles_of_ticks(scene.tick), machine::kTimerClockHz, 100);
    std::printf("%lld %s.%02lld %s\n", static_cast<long long>(scene.tick),
                platform::minutes_and_seconds(hundredths / 100).c_str(),
                static_cast<long long>(hundredths % 100), scene.name.c_str());
  }
  return finish_standard_output("quib-render", kExitEnded);
}

}  // namespace quib::programs
