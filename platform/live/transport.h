#pragma once
// The viewer's controls over a live run, as a film player has them: pause, the next and the
// previous scene, ten seconds on or back, the start again. A jump asks the host to seek; the
// scenes and the length come from a survey run in the background, and the window's title
// tells the program, the scene and the time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine/time_base.h"
#include "platform/show_survey.h"

namespace quib::platform {

enum class TransportAction {
  toggle_pause,
  next_scene,
  previous_scene,
  forward,  // ten seconds
  back,
  restart,
};

// A jump back within this long of a scene's start goes to the scene before it, as a film
// player's does; later in a scene it goes to the scene's own start.
inline constexpr std::int64_t kPreviousSceneGraceTicks =
    2 * machine::kTimerClockHz / machine::kPlayerTickCycles;
inline constexpr std::int64_t kJumpTicks = 10 * machine::kTimerClockHz / machine::kPlayerTickCycles;

// Where a jump from `position_tick` lands; nothing when it goes nowhere (no scene after the
// last). `length_tick` is the run's length, once known: nothing lands past it.
std::optional<std::int64_t> jump_target(TransportAction action, std::int64_t position_tick,
                                        const std::vector<SceneStart>& scenes,
                                        std::optional<std::int64_t> length_tick);

// "QUIB_FIN — greeting cycle 2 — 1:23 / 3:57", with the parts not known yet left out.
std::string transport_title(const std::string& program, const SceneStart* scene,
                            std::int64_t position_cycles, std::optional<std::int64_t> length_cycles,
                            bool paused);

// What the window's thread and the survey's thread share.
class Transport {
 public:
  explicit Transport(std::string program) : program_(std::move(program)) {}

  // The survey's thread.
  void learn(ShowSurvey survey);
  // Window thread.
  std::vector<SceneStart> scenes() const;
  std::optional<std::int64_t> length_cycles() const;
  std::string title(std::int64_t position_cycles, bool paused) const;

 private:
  const std::string program_;
  mutable std::mutex mutex_;
  std::optional<ShowSurvey> survey_;
};

}  // namespace quib::platform
