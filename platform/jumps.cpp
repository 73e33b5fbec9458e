/*
 * Turns a viewer's action and the present tick into the tick to land on. Both scene searches are
 * single passes that need the scenes in ascending order of tick.
 */
#include "platform/jumps.h"

#include <algorithm>

namespace quib::platform {

std::optional<std::int64_t> jump_target(TransportAction action, std::int64_t position_tick,
                                        const std::vector<SceneStart>& scenes,
                                        std::optional<std::int64_t> length_tick) {
  const auto within = [&](std::int64_t tick) {
    tick = std::max<std::int64_t>(0, tick);
    return length_tick ? std::min(tick, *length_tick) : tick;
  };
  switch (action) {
    case TransportAction::restart: return 0;
    case TransportAction::forward: return within(position_tick + kJumpTicks);
    case TransportAction::back: return within(position_tick - kJumpTicks);
    case TransportAction::next_scene:
      // Strictly later, so standing on a scene's start goes to the one after it.
      for (const SceneStart& scene : scenes)
        if (scene.tick > position_tick) return within(scene.tick);
      return std::nullopt;
    case TransportAction::previous_scene: {
      std::optional<std::int64_t> target;
      // The last match wins: a scene starting at 1000 becomes the target only from 1000 plus the
      // grace; before that the preceding scene is.
      for (const SceneStart& scene : scenes)
        if (scene.tick + kPreviousSceneGraceTicks <= position_tick) target = scene.tick;
      return target.value_or(0);
    }
    case TransportAction::toggle_pause: break;
  }
  return std::nullopt;
}

}  // namespace quib::platform
