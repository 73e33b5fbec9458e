#pragma once
// The viewer's jumps through a run, as a film player has them: the next and the previous
// scene, ten seconds on or back, the start again. Both the window and the page land them here.
#include <cstdint>
#include <optional>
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

}  // namespace quib::platform
