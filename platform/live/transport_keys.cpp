/*
 * Turns one key press and its modifiers into a viewer's action, or into nothing when the
 * combination is not one of them.
 */
#include "platform/live/transport_keys.h"

namespace quib::platform {

std::optional<TransportAction> transport_action_of(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool alt = (key.mod & (KMOD_ALT | KMOD_GUI)) != 0;
  // Tested before Ctrl is asked for, so Pause works with or without Ctrl and Shift.
  if (key.sym == SDLK_PAUSE && !alt) return TransportAction::toggle_pause;
  if (!ctrl || alt) return std::nullopt;
  switch (key.sym) {
    // The explicit optional gives both arms one type, which nullopt and the bare enum value lack.
    case SDLK_p: return shift ? std::nullopt : std::optional(TransportAction::toggle_pause);
    case SDLK_RIGHT: return shift ? TransportAction::forward : TransportAction::next_scene;
    case SDLK_LEFT: return shift ? TransportAction::back : TransportAction::previous_scene;
    case SDLK_HOME: return shift ? std::nullopt : std::optional(TransportAction::restart);
    default: return std::nullopt;
  }
}

}  // namespace quib::platform
