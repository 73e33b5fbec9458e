/*
 * Runs the script on a Machine whose host discards what it puts out, and notes only how far
 * virtual time got and when each scene began. The stop flag is looked at whenever the machine
 * moves time on; the exception thrown there unwinds the whole run back to survey_show(), which
 * then drops the partial survey. scene_at() searches the finished list.
 */
#include "platform/show_survey.h"

#include <fmt/format.h>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/time_base.h"
#include "platform/files.h"

namespace quib::platform {

namespace {

struct SurveyStopped {};

// Time just moves; the speaker, the screen and the console go nowhere; no key is waited for.
class SurveyHost : public machine::Host {
 public:
  SurveyHost(const SurveyInputs& inputs, const std::atomic<bool>* stop)
      : inputs_(inputs), stop_(stop) {}

  void advance_to(std::int64_t cycle) override {
    // Relaxed order is enough, as the flag announces no other data.
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw SurveyStopped{};
    if (cycle > now_) now_ = cycle;
  }
  void speaker(const machine::SpeakerEvent&) override {}
  void attach_screen(const machine::ScreenSource&) override {}
  machine::TimeOfDay start_time_of_day() override { return inputs_.start_time; }
  machine::OpenResult open_for_reading(std::string_view name) override {
    if (inputs_.open_file) return inputs_.open_file(name);
    return open_in_directory(inputs_.directory, name);
  }
  bool stdout_redirected() const override { return inputs_.stdout_redirected; }
  bool stdin_redirected() const override { return true; }
  void write_stdout(std::string_view) override {}
  void report_line(std::string_view) override {}
  void wait_for_key() override {}
  void scene_begins(std::int64_t tick, std::string_view name) override {
    survey_.scenes.push_back({tick, std::string(name)});
  }

  ShowSurvey take() {
    // The furthest cycle reached counts as the length, so this is called once, after the program
    // has ended.
    survey_.length_cycles = now_;
    return std::move(survey_);
  }

 private:
  // Held by reference, so the inputs must outlive the host.
  const SurveyInputs& inputs_;
  const std::atomic<bool>* stop_;
  std::int64_t now_ = 0;
  ShowSurvey survey_;
};

}  // namespace

std::optional<ShowSurvey> survey_show(const SurveyInputs& inputs, const std::atomic<bool>* stop) {
  SurveyHost host(inputs, stop);
  try {
    machine::Machine m(host, inputs.build);
    machine::Operations ops(m);
    machine::run_program(ops, inputs.script);
  } catch (const SurveyStopped&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return host.take();
}

const SceneStart* scene_at(const std::vector<SceneStart>& scenes, std::int64_t tick) {
  const SceneStart* found = nullptr;
  for (const SceneStart& scene : scenes) {
    // Stopping here relies on rising ticks. With scenes at 0, 100 and 250, tick 180 gives the one
    // at 100 and tick 250 the last.
    if (scene.tick > tick) break;
    found = &scene;
  }
  return found;
}

std::string minutes_and_seconds(std::int64_t seconds) {
  // 125 gives 2:05; minutes do not roll over into hours, so 3600 gives 60:00.
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

}  // namespace quib::platform
