#pragma once
// The keys of the viewer's controls: Pause or Ctrl+P, Ctrl+Right and Ctrl+Left for the next
// and previous scene, with Shift ten seconds on or back, Ctrl+Home for the start again. They
// are the window's own, never the program's.
#include <SDL.h>

#include <optional>

#include "platform/live/transport.h"

namespace quib::platform {

std::optional<TransportAction> transport_action_of(const SDL_Keysym& key);

}  // namespace quib::platform
