/*
 * Runs survey_show on its own thread and hands a finished survey to the Transport. The thread
 * reads program and transport by reference, so both must outlive this object, while settings is
 * copied.
 */
#include "platform/live/survey_thread.h"

#include <SDL.h>

#include <utility>

#include "platform/live/end_signals.h"
#include "platform/show_survey.h"

namespace quib::platform {

SurveyThread::SurveyThread(const LiveProgram& program, const LiveSettings& settings,
                           Transport& transport)
    // The end signals are for the window's thread.
    : thread_(EndSignals::thread_without_them([this, &program, settings, &transport] {
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
        SurveyInputs inputs;
        inputs.build = program.build;
        inputs.script = program.script;
        inputs.start_time = settings.start_time;
        inputs.stdout_redirected = settings.stdout_redirected;
        auto survey = survey_show(inputs, &stop_);
        // Without a result the transport is left as it was, with no scenes and no length.
        if (survey) transport.learn(std::move(*survey));
      })) {}

SurveyThread::~SurveyThread() {
  // Set before the join, or leaving would wait for the whole survey.
  stop_.store(true);
  thread_.join();
}

}  // namespace quib::platform
