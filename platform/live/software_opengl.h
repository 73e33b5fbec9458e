#pragma once
// Whether OpenGL on a window would be drawn by the processor (Mesa's software rasteriser):
// then SDL's renderer costs many times what drawing the window's own pixels does.
#include <SDL.h>

namespace quib::platform {

// On X, a server without direct rendering to a graphics card; on Wayland, an EGL whose device
// is Mesa's software one, or no EGL at all. False elsewhere, and when the user names a
// renderer through SDL's own setting (SDL_RENDER_DRIVER), which is then used as asked.
bool opengl_would_be_software(SDL_Window* window);

}  // namespace quib::platform
