/*
 * Builds the window's title and guards the survey that one thread delivers and another reads.
 * Until learn() has filled survey_, the readers answer with no scenes, no length and a title
 * without either.
 */
#include "platform/live/transport.h"

#include "machine/time_base.h"

namespace quib::platform {

std::string transport_title(const std::string& program, const SceneStart* scene,
                            std::int64_t position_cycles, std::optional<std::int64_t> length_cycles,
                            bool paused) {
  constexpr const char* kDash = " \u2014 ";
  std::string title = program;
  if (scene != nullptr) title += kDash + scene->name;
  // Integer division drops the part second: 83.9 s of cycles count as 83.
  title += kDash + minutes_and_seconds(position_cycles / machine::kTimerClockHz);
  if (length_cycles) title += " / " + minutes_and_seconds(*length_cycles / machine::kTimerClockHz);
  if (paused) title += std::string(kDash) + "paused";
  return title;
}

void Transport::learn(ShowSurvey survey) {
  std::lock_guard lock(mutex_);
  survey_ = std::move(survey);
}

// Returns a copy, which stays valid once the lock is released.
std::vector<SceneStart> Transport::scenes() const {
  std::lock_guard lock(mutex_);
  return survey_ ? survey_->scenes : std::vector<SceneStart>{};
}

std::optional<std::int64_t> Transport::length_cycles() const {
  std::lock_guard lock(mutex_);
  if (!survey_) return std::nullopt;
  return survey_->length_cycles;
}

std::string Transport::title(std::int64_t position_cycles, bool paused) const {
  std::lock_guard lock(mutex_);
  // The pointer leads into survey_, so the lock is held until the title is built. Scenes are
  // looked up by player tick, not by cycle.
  const SceneStart* scene =
      survey_ ? scene_at(survey_->scenes, position_cycles / machine::kPlayerTickCycles) : nullptr;
  return transport_title(program_, scene, position_cycles,
                         survey_ ? std::optional(survey_->length_cycles) : std::nullopt, paused);
}

}  // namespace quib::platform
